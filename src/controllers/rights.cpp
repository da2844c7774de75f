#include "controllers/rights.h"

#include "controllers/audit.h"
#include "database/connection.h"
#include "number_format.h"

#include <SQLiteCpp/Statement.h>

#include <openssl/rand.h>

#include <array>
#include <cmath>
#include <map>
#include <mutex>

namespace rights {
namespace {

constexpr std::size_t kRightCount = static_cast<std::size_t>(Right::Import) + 1;
using RightSet = std::array<bool, kRightCount>;

std::size_t index_of(Right right)
{
    return static_cast<std::size_t>(right);
}

// What was read from the store, until it changes or another connection opens.
struct Cache
{
    std::mutex mutex;
    unsigned connections = 0;
    std::map<qint64, QString> active_roles; // an inactive or unknown operator: ""
    std::map<QString, RightSet> role_rights;
    std::map<QString, DiscountLimit> role_limits;
};

struct Granted
{
    qint64 acting_user_id;
    qint64 approver_id;
    Right right;
};

struct Approvals
{
    std::mutex mutex;
    std::map<quint64, Granted> open;
};

Approvals& approvals()
{
    static Approvals a;
    return a;
}

Cache& cache()
{
    static Cache c;
    return c;
}

// Called with the cache's lock held.
void check_connection(Cache& c)
{
    const unsigned opened = Database::connections_opened();
    if (c.connections != opened) {
        c.connections = opened;
        c.active_roles.clear();
        c.role_rights.clear();
        c.role_limits.clear();
    }
}

// The reads below run in the caller's transaction when one is open, and on
// their own otherwise: a check may come from inside a controller's session.
QString read_active_role(qint64 user_id)
{
    SQLite::Statement row(Database::connection(),
                          "SELECT role FROM users WHERE id = ? AND is_active = 1");
    row.bind(1, static_cast<int64_t>(user_id));
    return row.executeStep() ? column::text(row.getColumn(0)) : QString();
}

RightSet read_role_rights(const QString& role)
{
    RightSet set{};
    for (const RightInfo& r : all())
        set[index_of(r.right)] = default_allowed(role, r.right);
    SQLite::Statement rows(Database::connection(),
                           "SELECT right_key, allowed FROM role_rights WHERE role = ?");
    rows.bind(1, role.toStdString());
    while (rows.executeStep()) {
        const QString key = column::text(rows.getColumn(0));
        for (const RightInfo& r : all()) {
            if (key == QLatin1String(r.key))
                set[index_of(r.right)] = column::integer(rows.getColumn(1)) != 0;
        }
    }
    // The administrators keep every right whatever the store says.
    if (role == kAdministrator)
        set.fill(true);
    return set;
}

DiscountLimit read_role_limit(const QString& role)
{
    SQLite::Statement row(Database::connection(),
                          "SELECT discount_percent, discount_amount FROM role_limits "
                          "WHERE role = ?");
    row.bind(1, role.toStdString());
    if (!row.executeStep())
        return default_discount_limit(role);
    return {column::opt_real(row.getColumn(0)), column::opt_real(row.getColumn(1))};
}

const RightSet& rights_of(Cache& c, const QString& role)
{
    auto found = c.role_rights.find(role);
    if (found == c.role_rights.end())
        found = c.role_rights.emplace(role, read_role_rights(role)).first;
    return found->second;
}

bool is_role(const QString& role)
{
    for (const RoleInfo& r : roles()) {
        if (r.key == role)
            return true;
    }
    return false;
}

QString limit_text(const DiscountLimit& limit)
{
    const QString percent =
        limit.percent ? number_format::fixed(*limit.percent, 2) + u'%' : QStringLiteral("no limit");
    const QString amount =
        limit.amount ? number_format::fixed(*limit.amount, 2) : QStringLiteral("no limit");
    return QStringLiteral("%1, %2").arg(percent, amount);
}

// The operator's role while their account is active (empty otherwise), read
// once and then kept; the cache's lock is held by the caller.
const QString& active_role(Cache& c, qint64 user_id)
{
    auto found = c.active_roles.find(user_id);
    if (found == c.active_roles.end())
        found = c.active_roles.emplace(user_id, read_active_role(user_id)).first;
    return found->second;
}

} // namespace

// The rights table as read; throws when the store cannot be read.
std::vector<RoleRights> table_rows();

const std::vector<RoleInfo>& roles()
{
    static const std::vector<RoleInfo> list = {
        {kAdministrator, QStringLiteral("Administrator")},
        {kManager, QStringLiteral("Manager")},
        {kCashier, QStringLiteral("Cashier")},
    };
    return list;
}

QString role_label(const QString& role)
{
    for (const RoleInfo& r : roles()) {
        if (r.key == role)
            return r.label;
    }
    return role;
}

const std::vector<RightInfo>& all()
{
    static const std::vector<RightInfo> list = {
        {Right::Till, "till", QStringLiteral("Open the till"), QStringLiteral("open the till")},
        {Right::Products, "products", QStringLiteral("Open products"),
         QStringLiteral("open the products screen")},
        {Right::Inventory, "inventory", QStringLiteral("Open inventory"),
         QStringLiteral("open the inventory screen")},
        {Right::Customers, "customers", QStringLiteral("Open customers (add and edit)"),
         QStringLiteral("open the customers screen")},
        {Right::Reports, "reports", QStringLiteral("Open reports"),
         QStringLiteral("open the reports screen")},
        {Right::Barcodes, "barcodes", QStringLiteral("Open barcodes"),
         QStringLiteral("open the barcodes screen")},
        {Right::Settings, "settings", QStringLiteral("Open and change settings"),
         QStringLiteral("change the settings")},
        {Right::Users, "users", QStringLiteral("Manage users, rights and the audit log"),
         QStringLiteral("manage users")},
        {Right::EditCatalogue, "edit_catalogue", QStringLiteral("Edit the catalogue"),
         QStringLiteral("edit the catalogue")},
        {Right::StockAndPurchases, "stock", QStringLiteral("Stock adjustments and purchase orders"),
         QStringLiteral("adjust stock or record purchase orders")},
        {Right::PriceAtTill, "price_at_till", QStringLiteral("Change a price at the till"),
         QStringLiteral("change a price at the till")},
        {Right::DiscountOverLimit, "discount_over_limit",
         QStringLiteral("Discount over the role's limit"),
         QStringLiteral("give a discount over your limit")},
        {Right::ReturnsAndVoids, "returns", QStringLiteral("Returns and voids"),
         QStringLiteral("take returns or void sales")},
        {Right::EmptyCart, "empty_cart", QStringLiteral("Empty a cart or void a held cart"),
         QStringLiteral("empty a cart or void a held cart")},
        {Right::DrawerWithoutSale, "drawer", QStringLiteral("Open the drawer without a sale"),
         QStringLiteral("open the drawer without a sale")},
        {Right::XReport, "x_report", QStringLiteral("X report"),
         QStringLiteral("print an X report")},
        {Right::ZClose, "z_close", QStringLiteral("Z close"), QStringLiteral("close the till")},
        {Right::Backup, "backup", QStringLiteral("Back up the store"),
         QStringLiteral("back up the store")},
        {Right::Restore, "restore", QStringLiteral("Restore the store"),
         QStringLiteral("restore the store")},
        {Right::Import, "import", QStringLiteral("Import a catalogue"),
         QStringLiteral("import a catalogue")},
    };
    return list;
}

const RightInfo& info(Right right)
{
    return all().at(index_of(right));
}

bool default_allowed(const QString& role, Right right)
{
    if (role == kAdministrator)
        return true;
    if (role == kManager)
        return right != Right::Users && right != Right::Restore && right != Right::Settings;
    if (role == kCashier)
        return right == Right::Till || right == Right::Customers || right == Right::XReport;
    // A role this program does not know of may do nothing.
    return false;
}

Denied::Denied(Right right, const QString& message)
    : std::runtime_error(message.toStdString()), m_right(right), m_message(message)
{
}

QString refusal(Right right)
{
    return QStringLiteral("Your role may not %1.").arg(info(right).action);
}

bool allowed(qint64 user_id, Right right)
{
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    try {
        check_connection(c);
        const QString& role = active_role(c, user_id);
        if (role.isEmpty())
            return false;
        return rights_of(c, role)[index_of(right)];
    } catch (const std::exception& e) {
        // What cannot be read is not allowed.
        logger::error(QStringLiteral("Error reading an operator's rights: %1")
                          .arg(QString::fromUtf8(e.what())));
        return false;
    }
}

void require(qint64 user_id, Right right)
{
    if (!allowed(user_id, right))
        throw Denied(right, refusal(right));
}

DiscountLimit default_discount_limit(const QString& role)
{
    if (role == kCashier || role == kManager || role == kAdministrator)
        return {5.0, std::nullopt};
    return {0.0, 0.0};
}

DiscountLimit discount_limit(const QString& role)
{
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    check_connection(c);
    try {
        auto found = c.role_limits.find(role);
        if (found == c.role_limits.end())
            found = c.role_limits.emplace(role, read_role_limit(role)).first;
        return found->second;
    } catch (const std::exception& e) {
        logger::error(QStringLiteral("Error reading a role's discount limit: %1")
                          .arg(QString::fromUtf8(e.what())));
        return {0.0, 0.0};
    }
}

bool discount_allowed(qint64 user_id, double amount, double base)
{
    if (!(amount > 0.0))
        return true;
    if (allowed(user_id, Right::DiscountOverLimit))
        return true;
    return within_discount_limit(user_id, amount, base);
}

bool within_discount_limit(qint64 user_id, double amount, double base)
{
    if (!(amount > 0.0))
        return true;
    QString role;
    {
        Cache& c = cache();
        std::lock_guard<std::mutex> lock(c.mutex);
        try {
            check_connection(c);
            role = active_role(c, user_id);
        } catch (const std::exception& e) {
            logger::error(QStringLiteral("Error reading an operator's rights: %1")
                              .arg(QString::fromUtf8(e.what())));
            return false;
        }
    }
    if (role.isEmpty())
        return false;
    const DiscountLimit limit = discount_limit(role);
    // A cent of rounding is not over the limit.
    constexpr double kTolerance = 0.005;
    if (limit.amount && amount > *limit.amount + kTolerance)
        return false;
    if (limit.percent) {
        if (!(base > 0.0))
            return false;
        if (amount > base * *limit.percent / 100.0 + kTolerance)
            return false;
    }
    return true;
}

std::vector<RoleRights> table()
{
    std::vector<RoleRights> rows;
    try {
        rows = table_rows();
    } catch (const std::exception& e) {
        logger::error(
            QStringLiteral("Error reading the rights table: %1").arg(QString::fromUtf8(e.what())));
        rows.clear();
    }
    return rows;
}

std::vector<RoleRights> table_rows()
{
    std::vector<RoleRights> rows;
    for (const RoleInfo& role : roles()) {
        RoleRights row;
        row.role = role.key;
        {
            Cache& c = cache();
            std::lock_guard<std::mutex> lock(c.mutex);
            check_connection(c);
            const RightSet& set = rights_of(c, role.key);
            row.allowed.assign(set.begin(), set.end());
        }
        row.limit = discount_limit(role.key);
        rows.push_back(std::move(row));
    }
    return rows;
}

OpResult set_allowed(qint64 acting_user_id, const QString& role, Right right, bool allow)
{
    try {
        require(acting_user_id, Right::Users);
        if (!is_role(role))
            return {false, QStringLiteral("There is no such role.")};
        if (role == kAdministrator)
            return {false, QStringLiteral("Administrators always have every right.")};
        get_db_session([&](Session& s) {
            const bool was = read_role_rights(role)[index_of(right)];
            s.exec("INSERT INTO role_rights (role, right_key, allowed) VALUES (?, ?, ?) "
                   "ON CONFLICT (role, right_key) DO UPDATE SET allowed = excluded.allowed",
                   role, info(right).key, allow);
            audit::record(s, acting_user_id,
                          {audit::action::kRightsChanged,
                           QStringLiteral("%1: %2").arg(role_label(role), info(right).label),
                           was ? QStringLiteral("allowed") : QStringLiteral("not allowed"),
                           allow ? QStringLiteral("allowed") : QStringLiteral("not allowed"),
                           std::nullopt});
        });
        forget();
        return {true, QStringLiteral("Rights saved.")};
    } catch (const Denied& e) {
        return {false, e.message()};
    } catch (const std::exception& e) {
        logger::error(
            QStringLiteral("Error changing a role's rights: %1").arg(QString::fromUtf8(e.what())));
        return {false, QStringLiteral("Database error occurred.")};
    }
}

OpResult set_discount_limit(qint64 acting_user_id, const QString& role, const DiscountLimit& limit)
{
    try {
        require(acting_user_id, Right::Users);
        if (!is_role(role))
            return {false, QStringLiteral("There is no such role.")};
        for (const auto& value : {limit.percent, limit.amount}) {
            if (value && (!std::isfinite(*value) || *value < 0.0))
                return {false, QStringLiteral("A discount limit cannot be negative.")};
        }
        if (limit.percent && *limit.percent > 100.0)
            return {false, QStringLiteral("A discount limit cannot be over 100 %.")};
        const DiscountLimit before = discount_limit(role);
        get_db_session([&](Session& s) {
            s.exec("INSERT INTO role_limits (role, discount_percent, discount_amount) "
                   "VALUES (?, ?, ?) ON CONFLICT (role) DO UPDATE SET "
                   "discount_percent = excluded.discount_percent, "
                   "discount_amount = excluded.discount_amount",
                   role, limit.percent, limit.amount);
            audit::record(s, acting_user_id,
                          {audit::action::kRightsChanged,
                           QStringLiteral("%1: discount limit").arg(role_label(role)),
                           limit_text(before), limit_text(limit), std::nullopt});
        });
        forget();
        return {true, QStringLiteral("Discount limit saved.")};
    } catch (const Denied& e) {
        return {false, e.message()};
    } catch (const std::exception& e) {
        logger::error(QStringLiteral("Error changing a role's discount limit: %1")
                          .arg(QString::fromUtf8(e.what())));
        return {false, QStringLiteral("Database error occurred.")};
    }
}

quint64 grant_approval(qint64 acting_user_id, qint64 approver_id, Right right)
{
    quint64 ticket = 0;
    // Not guessable, and never 0 (which no approval is).
    while (ticket == 0) {
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&ticket), sizeof ticket) != 1)
            throw std::runtime_error("secure random source failed");
    }
    Approvals& a = approvals();
    std::lock_guard<std::mutex> lock(a.mutex);
    // An approval not used is dropped when the next one is given for the
    // same operator and right: a prompt answered once proceeds once. Other
    // rights' approvals stay (a cart's discount while the drawer is opened).
    for (auto it = a.open.begin(); it != a.open.end();) {
        if (it->second.acting_user_id == acting_user_id && it->second.right == right)
            it = a.open.erase(it);
        else
            ++it;
    }
    a.open.emplace(ticket, Granted{acting_user_id, approver_id, right});
    return ticket;
}

std::optional<qint64> require_or_approved(qint64 user_id, Right right,
                                          std::optional<quint64> approval)
{
    const std::optional<qint64> approver = approver_for(user_id, right, approval);
    if (approver)
        spend(*approval);
    return approver;
}

std::optional<qint64> approver_for(qint64 user_id, Right right, std::optional<quint64> approval)
{
    if (allowed(user_id, right))
        return std::nullopt;
    if (approval) {
        Approvals& a = approvals();
        std::lock_guard<std::mutex> lock(a.mutex);
        const auto found = a.open.find(*approval);
        if (found != a.open.end() && found->second.acting_user_id == user_id &&
            found->second.right == right)
            return found->second.approver_id;
    }
    throw Denied(right, refusal(right));
}

void spend(quint64 approval)
{
    Approvals& a = approvals();
    std::lock_guard<std::mutex> lock(a.mutex);
    a.open.erase(approval);
}

void forget()
{
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.active_roles.clear();
    c.role_rights.clear();
    c.role_limits.clear();
}

} // namespace rights
