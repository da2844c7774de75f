#pragma once

#include "platform/dialogs.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

// Stands in for the person at the counter: records every message box and
// dialog the program opens and answers from a queue (default: No / Cancel).
class DialogRecorder final : public dialogs::Handler
{
public:
    DialogRecorder() { dialogs::set_handler(this); }
    ~DialogRecorder() override { dialogs::set_handler(nullptr); }
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    void answer_yes() { answers.push_back({true, std::nullopt, std::nullopt, std::nullopt}); }
    void answer_no() { answers.push_back({false, std::nullopt, std::nullopt, std::nullopt}); }
    void answer_text(const QString& text)
    {
        answers.push_back({true, text, std::nullopt, std::nullopt});
    }
    // A text input with a choice: the text typed and the option picked.
    void answer_text_and_option(const QString& text, const QString& option)
    {
        answers.push_back({true, text, std::nullopt, option});
    }
    // The next message box is closed by a scan of `code`, as the real box is
    // when a scanner types into it.
    void answer_scan(const QString& code)
    {
        answers.push_back({false, std::nullopt, code, std::nullopt});
    }

    // Runs `act` whenever a box with that title opens, before it is answered:
    // what a queued click or a repeated key press would do while it is open.
    void while_open(const QString& title, std::function<void()> act)
    {
        m_while_open_title = title;
        m_while_open = std::move(act);
    }

    dialogs::Answer handle(QWidget*, const dialogs::Request& request) override
    {
        requests.push_back(request);
        if (m_while_open && request.title == m_while_open_title) {
            const auto act = m_while_open; // `act` may set another
            act();
        }
        if (answers.empty())
            return {};
        dialogs::Answer next = answers.front();
        answers.pop_front();
        return next;
    }

    QStringList titles() const
    {
        QStringList list;
        for (const auto& r : requests)
            list << r.title;
        return list;
    }

    std::vector<dialogs::Request> requests;
    std::deque<dialogs::Answer> answers;

private:
    QString m_while_open_title;
    std::function<void()> m_while_open;
};
