#pragma once

#include <QtGlobal>

#include <functional>
#include <type_traits>
#include <utility>

// Rows written so far and rows in all; called now and then during an export,
// possibly from the thread that runs the export. A callable that answers
// false stops the export (the person cancelled it): the export then fails,
// leaving no file, and whatever was at the target stays as it was. One that
// answers nothing lets it go on.
class ExportProgress
{
public:
    ExportProgress() = default;
    template <typename F,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, ExportProgress> &&
                                          std::is_invocable_v<F&, qint64, qint64>>>
    ExportProgress(F tell) // not explicit: a lambda is passed as it is
    {
        if constexpr (is_holder<F>::value) {
            if (!tell)
                return; // an empty function: no one to tell
        }
        if constexpr (std::is_same_v<std::invoke_result_t<F&, qint64, qint64>, bool>)
            m_tell = std::move(tell);
        else
            m_tell = [tell = std::move(tell)](qint64 done, qint64 total) mutable {
                tell(done, total);
                return true;
            };
    }

    explicit operator bool() const { return static_cast<bool>(m_tell); }
    // False when the export is to stop.
    bool operator()(qint64 done, qint64 total) const { return !m_tell || m_tell(done, total); }

private:
    template <typename T> struct is_holder : std::is_pointer<T>
    {
    };
    template <typename R, typename... A> struct is_holder<std::function<R(A...)>> : std::true_type
    {
    };

    std::function<bool(qint64, qint64)> m_tell;
};
