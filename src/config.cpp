#include "config.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#ifndef TILLORA_SOURCE_ROOT
#define TILLORA_SOURCE_ROOT "."
#endif

namespace config {
namespace {

Paths g_paths;
std::shared_ptr<spdlog::sinks::stdout_sink_mt> g_stdout_sink;
const char* const kLoggerName = "POSApp";

QString env_text(const char* name)
{
    return qEnvironmentVariable(name);
}

// The write test: a folder that exists but cannot take a file is no good.
bool folder_is_writable(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    QFile probe(QDir(folder).filePath(QStringLiteral(".write_test")));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = probe.write("test") == 4;
    probe.close();
    return probe.remove() && written;
}

QString packaged_fallback_dir()
{
#ifdef Q_OS_WIN
    QString profile = env_text("USERPROFILE");
    if (profile.isEmpty())
        profile = QDir::homePath();
    return QDir(profile).filePath(QStringLiteral("AppData/Local/Tillora"));
#else
    return QDir(QDir::homePath()).filePath(QStringLiteral(".local/share/Tillora"));
#endif
}

QString packaged_data_dir()
{
#ifdef Q_OS_WIN
    return choose_data_dir(QStringLiteral("C:/Tillora"), packaged_fallback_dir());
#else
    return packaged_fallback_dir();
#endif
}

// The program's own file. A program started through PATH (a menu entry, a
// shell) has only its bare name in argv[0]; Linux names the file itself.
QString running_executable(const QString& executable_path)
{
#ifdef Q_OS_LINUX
    QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!self.isEmpty())
        return self;
#endif
    return executable_path;
}

// The level as the log shows it: INFO, WARNING, ERROR, CRITICAL.
class LevelFlag final : public spdlog::custom_flag_formatter
{
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&,
                spdlog::memory_buf_t& dest) override
    {
        const char* text = "INFO";
        switch (msg.level) {
        case spdlog::level::warn:
            text = "WARNING";
            break;
        case spdlog::level::err:
            text = "ERROR";
            break;
        case spdlog::level::critical:
            text = "CRITICAL";
            break;
        case spdlog::level::debug:
            text = "DEBUG";
            break;
        case spdlog::level::trace:
            text = "TRACE";
            break;
        default:
            break;
        }
        dest.append(text, text + std::char_traits<char>::length(text));
    }
    std::unique_ptr<custom_flag_formatter> clone() const override
    {
        return std::make_unique<LevelFlag>();
    }
};

void setup_logger(const QString& log_file)
{
    spdlog::drop(kLoggerName);
    auto file_sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(
        QFile::encodeName(log_file).toStdString(), false);
    auto out_sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    g_stdout_sink = out_sink;
    auto log =
        std::make_shared<spdlog::logger>(kLoggerName, spdlog::sinks_init_list{file_sink, out_sink});
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<LevelFlag>('*').set_pattern("%Y-%m-%d %H:%M:%S,%e [%*] %n: %v");
    log->set_formatter(std::move(formatter));
    log->set_level(spdlog::level::info);
    // A till must not lose the lines written just before a crash.
    log->flush_on(spdlog::level::info);
    spdlog::register_logger(log);
}

} // namespace

bool is_packaged()
{
#ifdef TILLORA_PACKAGED_BUILD
    return true;
#else
    return false;
#endif
}

QString choose_data_dir(const QString& preferred, const QString& fallback)
{
    return folder_is_writable(preferred) ? preferred : fallback;
}

bool initialize(const QString& executable_path, QString* error)
{
    Paths p;
    if (is_packaged()) {
        p.BASE_DIR = QFileInfo(running_executable(executable_path)).absolutePath();
#ifdef Q_OS_WIN
        p.ASSETS_DIR = QDir(p.BASE_DIR).filePath(QStringLiteral("assets"));
#else
        // The installed layout: bin/tillora beside share/tillora/assets.
        p.ASSETS_DIR =
            QDir::cleanPath(QDir(p.BASE_DIR).filePath(QStringLiteral("../share/tillora/assets")));
#endif
    } else {
        p.BASE_DIR = QDir::cleanPath(QStringLiteral(TILLORA_SOURCE_ROOT));
        p.ASSETS_DIR = QDir(p.BASE_DIR).filePath(QStringLiteral("assets"));
    }

    // Tests point the program at assets of their own making.
    const QString assets_override = env_text("TILLORA_ASSETS_DIR");
    if (!assets_override.isEmpty())
        p.ASSETS_DIR = QDir(assets_override).absolutePath();

    const QString override_dir = env_text("TILLORA_DATA_DIR");
    if (!override_dir.isEmpty())
        p.DATA_DIR = QDir(override_dir).absolutePath();
    else if (is_packaged())
        p.DATA_DIR = packaged_data_dir();
    else
        p.DATA_DIR = QDir(p.BASE_DIR).filePath(QStringLiteral("data"));

    const QDir data(p.DATA_DIR);
    p.BACKUP_DIR = data.filePath(QStringLiteral("backups"));
    p.IMAGES_DIR = data.filePath(QStringLiteral("images"));
    p.BARCODES_DIR = data.filePath(QStringLiteral("barcodes"));
    p.INVOICES_DIR = data.filePath(QStringLiteral("invoices"));
    p.DB_PATH = data.filePath(QStringLiteral("shop.db"));
    p.LOG_FILE = data.filePath(QStringLiteral("app.log"));

#ifdef Q_OS_UNIX
    // The store, the log, backups and invoices hold the shop's sales, customers
    // and password hashes: everything this process creates is its owner's only.
    ::umask(077);
#endif
    for (const QString& folder :
         {p.DATA_DIR, p.BACKUP_DIR, p.IMAGES_DIR, p.BARCODES_DIR, p.INVOICES_DIR}) {
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
            if (error)
                *error = QStringLiteral("Cannot create the data folder %1").arg(folder);
            return false;
        }
#ifdef Q_OS_UNIX
        // Folders made by an older version are closed too.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
#endif
    }

    try {
        setup_logger(p.LOG_FILE);
    } catch (const std::exception& e) {
        if (error)
            *error = QStringLiteral("Cannot open the log file %1: %2")
                         .arg(p.LOG_FILE, QString::fromUtf8(e.what()));
        return false;
    }

    g_paths = p;
    return true;
}

const Paths& paths()
{
    return g_paths;
}

const SettingsTable& DEFAULT_SETTINGS()
{
    static const SettingsTable table = {
        {QStringLiteral("store_name"), QStringLiteral("Tillora")},
        {QStringLiteral("store_address"), QStringLiteral("Tillora")},
        {QStringLiteral("store_phone"), QStringLiteral("Tillora")},
        {QStringLiteral("store_email"), QStringLiteral("support@tillora.example")},
        {QStringLiteral("store_gstin"), QString()},
        {QStringLiteral("instagram_id"), QStringLiteral("Tillora")},
        {QStringLiteral("currency_symbol"), QStringLiteral("Rs.")},
        {QStringLiteral("receipt_printer_width"), QStringLiteral("58")},
        {QStringLiteral("receipt_footer_msg"),
         QStringLiteral("Exchange or Return within 3 days.\n"
                        "Keep Receipt for exchange or return.\n"
                        "Thank you for shopping")},
        {QStringLiteral("theme"), QStringLiteral("dark")},
        // What one loyalty point pays, in the shop's currency.
        {QStringLiteral("loyalty_point_value"), QStringLiteral("1")},
        // The largest banknote the shop takes: cash received beyond the
        // payable plus this is asked about before the sale completes.
        {QStringLiteral("largest_note"), QStringLiteral("2000")},
    };
    return table;
}

QString INITIAL_ADMIN_PASSWORD()
{
    // A deployment sets its own; an empty value would seed an account without
    // a password, so it counts as unset.
    const QString configured = env_text("TILLORA_ADMIN_PASSWORD");
    return configured.isEmpty() ? QStringLiteral("cedar947") : configured;
}

} // namespace config

namespace logger {
namespace {
void write(spdlog::level::level_enum level, const QString& message)
{
    if (auto log = spdlog::get(config::kLoggerName))
        log->log(level, "{}", message.toStdString());
}
} // namespace

void info(const QString& message)
{
    write(spdlog::level::info, message);
}
void warning(const QString& message)
{
    write(spdlog::level::warn, message);
}
void error(const QString& message)
{
    write(spdlog::level::err, message);
}
void critical(const QString& message)
{
    write(spdlog::level::critical, message);
}

void set_stdout_enabled(bool enabled)
{
    if (config::g_stdout_sink)
        config::g_stdout_sink->set_level(enabled ? spdlog::level::trace : spdlog::level::off);
}
} // namespace logger
