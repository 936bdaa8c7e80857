#pragma once
// A file-dialog service for the window tests: answers each dialog with the next queued path, or
// cancels once none is left, and remembers what it was asked.

#include "UnitDBFileDialogs.h"

#include <QStringList>

#include <vector>

class TQueuedDialogs : public IFileDialogService {
public:
    TFileDialogAnswer Execute(const TFileDialogRequest& request) override {
        Requests.push_back(request);
        TFileDialogAnswer answer;
        if (!Files.isEmpty()) {
            answer.Accepted = true;
            answer.Files = {Files.takeFirst()};
        }
        return answer;
    }
    QStringList Files;
    std::vector<TFileDialogRequest> Requests;
};
