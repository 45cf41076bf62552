// The answers a test scripts for the file-operation questions: each question
// takes the next answer (and Rename target) in order; with none left it is
// answered Cancel. Every question asked is kept for the test to check.
#pragma once

#include "fileops/trdFileOperationsItems.h"

#include <QString>

#include <deque>
#include <utility>
#include <vector>

template <class TInterface> class TScriptedAnswers : public TInterface
{
public:
    void Ask(TFileOpQuestion &q) override
    {
        Asked.push_back(q);
        if (Answers.empty()) {
            q.Answer = dmmrCancel;
            return;
        }
        q.Answer = Answers.front().first;
        q.RenamedPath = Answers.front().second;
        Answers.pop_front();
    }

    void Answer(TDlgMessModalResult a, const QString &renamed = {}) { Answers.push_back({a, renamed}); }

    std::deque<std::pair<TDlgMessModalResult, QString>> Answers;
    std::vector<TFileOpQuestion> Asked;
};
