#pragma once

#include "controllers/operators.h"

#include <QDialog>

#include <vector>

class QDoubleSpinBox;
class QPushButton;
class QTableWidget;

// Operators and what each role may do, for administrators: the operators
// listed with add, edit, deactivate and remove; the rights of each role as a
// table of boxes, with the largest discount each may give.
class UsersDialog final : public QDialog
{
    Q_OBJECT

public:
    UsersDialog(qint64 acting_user_id, QWidget* parent = nullptr);

    void refresh();

private slots:
    void add_operator();
    void edit_operator();
    void toggle_active();
    void remove_operator();
    void right_changed(int row, int column);
    void save_limits();

private:
    QWidget* build_operators_page();
    QWidget* build_rights_page();
    std::optional<operators::OperatorListing> selected() const;
    void fill_rights();

    qint64 m_acting;
    std::vector<operators::OperatorListing> m_operators;
    QTableWidget* m_table = nullptr;
    QPushButton* m_toggle = nullptr;
    QTableWidget* m_rights = nullptr;
    std::vector<QDoubleSpinBox*> m_percent;
    std::vector<QDoubleSpinBox*> m_amount;
    bool m_filling = false;
};
