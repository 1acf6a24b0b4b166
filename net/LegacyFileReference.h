#pragma once
// Native classes 2204 and 2205: the legacy FileReference (browse, cancel,
// the chosen file's facts, postData) and FileReferenceList (browse), over
// the host's file dialogs; the dialog's answer reaches the object's
// listeners ("onSelect", "onCancel") from the next frame. The device has
// no downloads: download shows the device's error alert and answers false.

#include <functional>
#include <string>

namespace coreplayer {

// The device's error alert (title and message, one button); none by default.
using LegacyErrorAlert = std::function<void(const std::string& title, const std::string& message)>;
void setLegacyErrorAlert(LegacyErrorAlert alert);

constexpr int kLegacyFileReferenceNatives = 2204, kLegacyFileReferenceListNatives = 2205;

// Adds the classes to every player's legacy runtime (once at start-up).
void installLegacyFileReferences();

} // namespace coreplayer
