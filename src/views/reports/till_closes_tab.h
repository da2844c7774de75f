#pragma once

#include "controllers/auth_controller.h"

#include <QWidget>

class QPushButton;
class QTableWidget;

// The till's past closes, newest first, a page at a time, each reprinted
// from the figures it froze; and the day close itself.
class TillClosesTab final : public QWidget
{
    Q_OBJECT

public:
    TillClosesTab(const OperatorRecord& user, QWidget* parent);
    void refresh();

private:
    void show_more();
    void reprint_selected();
    void close_day();

    OperatorRecord m_user;
    QTableWidget* m_table;
    QPushButton* m_more;
};
