#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QKeyEvent;
class QLineEdit;
class QWidget;

// The key map over the whole window: installed once on the application, it acts on key
// events meant for `root` and its children.
//
//   arrows           move focus to the nearest focusable element in that direction (by
//                    screen geometry, so a mirrored right-to-left layout is followed as seen);
//                    inside a text field left/right move the cursor and up/down leave the
//                    field; widgets that use arrows themselves (lists, sliders, spin boxes,
//                    multi-line text, or any widget with the property "remoteOwnArrows")
//                    get them first and focus moves only when they ignore them.
//   Select           activates the focused element (tiles and buttons on key release,
//                    auto-repeat ignored); on a text field it requests the on-screen keyboard.
//   Enter/Return     also activate a focused button (tiles handle them themselves).
//   Escape / Back    in a search field (setSearchField): clears the text it holds; on an empty
//                    field puts the focus back on the section's list; only when there is no
//                    list to return to does it go on as below (held keys do not run on).
//                    Elsewhere, when no focused widget used the key: backRequested() (not on
//                    auto-repeat).
//   anything else    passed on untouched (media keys, Tab, page keys, ...).
//
// Focus moves stay inside the nearest ancestor of the focused widget that is marked as a
// focus scope (setFocusScope), else inside `root`. UI thread only; the owner keeps it alive
// as long as `root`.
class RemoteKeys : public QObject
{
    Q_OBJECT
public:
    explicit RemoteKeys(QWidget* root, QObject* parent = nullptr);
    ~RemoteKeys() override;

    QWidget* root() const { return m_root; }

    // Marks a container (a dialog, an overlay) so that arrow moves stay inside it.
    static void setFocusScope(QWidget* widget, bool on = true);

    // Marks `field` as the search field of a section whose results are in `lists`, in order
    // of preference: Back on the empty field focuses the first of them that can take focus (a
    // list view itself; in a pane its first list view, else its first focusable element). The
    // field keeps weak references only.
    static void setSearchField(QLineEdit* field, const QList<QWidget*>& lists);

    // Moves focus from the focused widget (or into `root` when nothing has focus) towards
    // the arrow key `key`. Returns false when there is no element in that direction.
    bool moveFocus(int key);

    // The last-channel key: a remote's recall key (Qt::Key_LastNumberRedial) or Backspace
    // without modifiers.
    static bool isRecallKey(const QKeyEvent* event);

    // Asks the platform to show the on-screen keyboard. Desktop: nothing but the signal.
    void requestKeyboard();

signals:
    void backRequested();
    void keyboardRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool onKeyPress(QWidget* target, QKeyEvent* event);
    bool onKeyRelease(QWidget* target, QKeyEvent* event);
    bool onSearchBack(QLineEdit* field, QKeyEvent* event);
    bool belongsToRoot(QWidget* widget) const;

    QPointer<QWidget> m_root;
    QPointer<QWidget> m_selectPressedOn; // the button a Select/Enter press started on
    bool m_dispatching = false;
};
