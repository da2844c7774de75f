#pragma once

#include "controllers/audit.h"
#include "views/common/paged_model.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QTableView;

// The audit log's entries, newest first, a page at a time.
class AuditModel final : public PagedModel<audit::Row>
{
    Q_OBJECT

public:
    explicit AuditModel(QObject* parent = nullptr);

    void set_query(const audit::Query& query);
    const audit::Query& query() const { return m_query; }

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

protected:
    std::vector<audit::Row> read_page(const audit::Row* last, int limit) const override;

private:
    audit::Query m_query;
};

// The audit viewer, for administrators: search by user, action and days,
// and an xlsx export of what the search finds.
class AuditDialog final : public QDialog
{
    Q_OBJECT

public:
    AuditDialog(qint64 acting_user_id, QWidget* parent = nullptr);

    AuditModel* model() const { return m_model; }

private slots:
    void search();
    void export_xlsx();

private:
    qint64 m_acting;
    AuditModel* m_model = nullptr;
    QLineEdit* m_user = nullptr;
    QComboBox* m_action = nullptr;
    QCheckBox* m_dated = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QTableView* m_table = nullptr;
};
