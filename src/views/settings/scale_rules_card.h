#pragma once

#include "database/settings_store.h"
#include "scale_barcode.h"

#include <QFrame>

#include <vector>

class QLabel;
class QVBoxLayout;

// The shop's scales: one row a rule (prefix, item code length, what the
// rest carries, verifier digit), rows added and removed, saved on their own
// into the settings as the till reads them.
class ScaleRulesCard final : public QFrame
{
    Q_OBJECT

public:
    // Saved as `operator_id`, who needs the settings right.
    ScaleRulesCard(qint64 operator_id, QWidget* parent);

    void load(const SettingsMap& settings);
    // The rules as the rows show them, in order.
    std::vector<scale_barcode::Rule> rules() const;

public slots:
    void add_rule();
    void save_rules();

private:
    void add_row(const scale_barcode::Rule& rule);
    void remove_row(QWidget* row);
    void show_empty_state();

    qint64 m_operator_id = 0;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_none = nullptr;
};
