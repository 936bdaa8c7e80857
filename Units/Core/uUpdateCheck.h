#pragma once
// The background check for a newer program version, installed by the internet code. Until one is
// installed the form manager's update step is skipped.

#include <memory>

class IUpdateCheck {
public:
    virtual ~IUpdateCheck() = default;
    // GUI thread, returns at once: checks without an owner window and tells the user only of a
    // newer version.
    virtual void StartBackgroundCheck() = 0;
};

void SetUpdateCheck(std::shared_ptr<IUpdateCheck> check);
std::shared_ptr<IUpdateCheck> UpdateCheck();
