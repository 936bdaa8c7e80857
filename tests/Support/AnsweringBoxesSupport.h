#pragma once
// A message box service for the window tests: answers the boxes in turn from `Answers` (ID_NONE once
// they run out) and remembers each.

#include "uMessageBoxService.h"

#include <deque>
#include <vector>

class TAnsweringBoxes : public IMessageBoxService {
public:
    int ShowMessageBox(const TMessageBoxRequest& request) override {
        Asked.push_back(request);
        if (Answers.empty())
            return ID_NONE;
        const int answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    std::deque<int> Answers;
    std::vector<TMessageBoxRequest> Asked;
};
