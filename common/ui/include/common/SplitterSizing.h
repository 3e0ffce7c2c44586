#pragma once
// A vertical splitter whose second pane starts at a given height and keeps it while the window
// is resized; the first pane takes the rest.
class QSplitter;

namespace hb {

// A splitter can only share out the room it has, so this waits for its first real size (one
// that leaves the first pane 60 pixels at least); the stretch factors keep the height after.
void StartSecondPaneAt(QSplitter* splitter, int height);

}  // namespace hb
