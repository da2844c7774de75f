#pragma once

#include <QDialog>

struct OpResult;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Lists the categories (mode "category") or the brands (mode "brand"),
// creates new ones, and renames or deletes the chosen one (a delete is
// refused while products use it).
class CategoryBrandDialog final : public QDialog
{
    Q_OBJECT

public:
    CategoryBrandDialog(qint64 operator_id, const QString& mode, QWidget* parent = nullptr);

    void load_list();

public slots:
    void handle_add();
    void handle_rename();
    void handle_delete();

private:
    bool is_category() const { return m_mode == QLatin1String("category"); }
    QString kind() const;
    // The chosen row's id and texts, if a row is chosen.
    int chosen_row() const;
    void report(const OpResult& result);

    qint64 m_operator_id = 0;
    QString m_mode;
    QTableWidget* m_table = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_description = nullptr;
    QPushButton* m_rename = nullptr;
    QPushButton* m_delete = nullptr;
};
