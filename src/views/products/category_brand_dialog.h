#pragma once

#include <QDialog>

class QLineEdit;
class QTableWidget;

// Lists the categories (mode "category") or the brands (mode "brand") and
// creates new ones. Entries are never renamed or deleted here.
class CategoryBrandDialog final : public QDialog
{
    Q_OBJECT

public:
    CategoryBrandDialog(const QString& mode, QWidget* parent = nullptr);

    void load_list();

public slots:
    void handle_add();

private:
    bool is_category() const { return m_mode == QLatin1String("category"); }

    QString m_mode;
    QTableWidget* m_table = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_description = nullptr;
};
