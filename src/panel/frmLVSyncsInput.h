// The list layer's input: focus tracking, entering and leaving, clicks, keys,
// pointer moves, hints, header clicks and scroll-thumb tracking of its three
// controls, routed to the layer's events; the rubber band, check boxes, hover
// select, long press and type-ahead live here too.
#pragma once

#include <QObject>

class TfrmLVSyncsManager;

class TLVInputRouter : public QObject
{
    Q_OBJECT
public:
    // Made by the layer once its three controls exist: creates the rename
    // editor, the rubber-band window and timers 1 (hover select) and 2 (end of
    // type-ahead), and installs itself on the controls.
    explicit TLVInputRouter(TfrmLVSyncsManager *layer);
    ~TLVInputRouter() override;

    // The layer switched its style (every switch; the first one creates the
    // long-press tracker).
    void ViewModeSwitched();
    // The item count was set: a type-ahead in progress ends.
    void ItemsCountChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TfrmLVSyncsManager *FLayer;
};
