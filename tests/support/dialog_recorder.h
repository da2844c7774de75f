#pragma once

#include "platform/dialogs.h"

#include <QStringList>

#include <deque>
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

    void answer_yes() { answers.push_back({true, std::nullopt}); }
    void answer_no() { answers.push_back({false, std::nullopt}); }
    void answer_text(const QString& text) { answers.push_back({true, text}); }

    dialogs::Answer handle(QWidget*, const dialogs::Request& request) override
    {
        requests.push_back(request);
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
};
