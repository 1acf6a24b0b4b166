#pragma once
// Native classes 2204 and 2205: the legacy FileReference (browse, cancel,
// the chosen file's facts, postData) and FileReferenceList (browse), over
// the host's file dialogs; the dialog's answer reaches the object's
// listeners ("onSelect", "onCancel") from the next frame.

namespace coreplayer {

constexpr int kLegacyFileReferenceNatives = 2204, kLegacyFileReferenceListNatives = 2205;

// Adds the classes to every player's legacy runtime (once at start-up).
void installLegacyFileReferences();

} // namespace coreplayer
