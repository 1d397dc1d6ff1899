#pragma once

#include <memory>
#include <string_view>

#include <QPointer>
#include <QWindow>

#include "SkeinwellRuntime/Model/ScreenshotPicker.hpp"

class QFileDialog;

namespace skeinwell {

// The dashboard's chooser for a screenshot to attach: a file dialog over
// the main window that blocks input to it (not the event loop) and offers
// one PNG, JPEG, HEIC or TIFF file, with the model's message below the
// file list.
class ScreenshotFileDialog final : public ScreenshotPicker {
public:
    static constexpr std::string_view title = "Attach Screenshot";

    explicit ScreenshotFileDialog(QWindow* over);
    ~ScreenshotFileDialog() override;
    ScreenshotFileDialog(const ScreenshotFileDialog&) = delete;
    ScreenshotFileDialog& operator=(const ScreenshotFileDialog&) = delete;

    // While a dialog is open a second request only raises it: the second
    // answer is dropped, which the caller takes as a cancel.
    void pick(std::string_view message, Answer answer) override;

    // The dialog on screen, if any (tests answer through it).
    QFileDialog* openDialog() const;

private:
    void finish(int result);

    QPointer<QWindow> m_over;
    std::unique_ptr<QFileDialog> m_dialog;
    Answer m_answer;
};

} // namespace skeinwell
