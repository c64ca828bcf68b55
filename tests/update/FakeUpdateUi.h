/*
 * Stands in for the user interface of the update check and keeps each message and result dialog in
 * call order, so a test can inspect them afterwards without opening a window.
 */
#pragma once

#include "update/ZqUpdateEnvironment.h"

#include <string>
#include <vector>

namespace orvanta::test {

// Records what the update check would show.
class FakeUpdateUi : public ZqUpdateUi {
public:
    struct Information {
        std::string title;
        std::string text;
    };
    std::vector<Information> informations;
    std::vector<ZqUpdateResultTexts> dialogs;

    // The parent widget is ignored, so tests can pass null.
    void showInformation(QWidget*, const std::string& title, const std::string& text) override
    {
        informations.push_back({title, text});
    }
    void showResultDialog(QWidget*, const ZqUpdateResultTexts& texts) override { dialogs.push_back(texts); }
    bool nothingShown() const { return informations.empty() && dialogs.empty(); }
};

} // namespace orvanta::test
