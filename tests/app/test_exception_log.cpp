// Unexpected exceptions from event handlers: caught where the event is
// delivered, handed to the log and never shown; the log's entry and its limit.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include "app/TLApplication.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/core/TLExceptions.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QWidget>

#include <stdexcept>
#include <vector>

namespace {

// A widget whose key handler fails in one of three ways.
class TThrowingWidget : public QWidget
{
    Q_OBJECT
public:
    // One kind for each sort of throw the guard must stop: the program's own exception class, a
    // standard exception, and a plain int that carries no text.
    enum TKind
    {
        tkOurs,
        tkStd,
        tkInt
    };
    TKind Kind = tkOurs;
    int Handled = 0;

protected:
    // Only F5 throws. Other keys are counted, which lets a test see that the handler is still
    // reached after a failure.
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() != Qt::Key_F5) {
            ++Handled;
            return;
        }
        switch (Kind) {
        case tkOurs:
            throw EOSError(QStringLiteral("The device is not ready"), 6);
        case tkStd:
            throw std::runtime_error("bad thing");
        case tkInt:
            throw 42;
        }
    }
};

// Delivers a key press through the application object of the test process,
// guarded the way TTLApplication::notify guards every delivery.
bool SendKey(QWidget *w, Qt::Key key, bool terminating, const TTLExceptionSink &sink)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication *app = qApp;
    // The guard gets the delivery, the question whether the program is terminating, and the sink
    // as separate callables. The result is notify's own, or false when the handler threw.
    return TLNotifyGuarded(
        w, [&] { return app->notify(w, &press); }, [&] { return terminating; }, sink);
}

TEST(ExceptionLog, AThrowingHandlerIsCaughtAndHandedToTheSink)
{
    TThrowingWidget w;
    std::vector<TTLExceptionInfo> caught;
    const TTLExceptionSink sink = [&](const TTLExceptionInfo &i) { caught.push_back(i); };

    struct TCase
    {
        TThrowingWidget::TKind Kind;
        QString Message;
    };
    // An int has no message to take over, so the text is empty, yet the sink is still called and
    // still learns the widget's class.
    const TCase cases[] = {
        {TThrowingWidget::tkOurs, QStringLiteral("The device is not ready")},
        {TThrowingWidget::tkStd, QStringLiteral("bad thing")},
        {TThrowingWidget::tkInt, QString()},
    };
    for (const TCase &c : cases) {
        caught.clear();
        w.Kind = c.Kind;
        EXPECT_FALSE(SendKey(&w, Qt::Key_F5, false, sink));
        ASSERT_EQ(caught.size(), 1u);
        EXPECT_EQ(caught[0].Message, c.Message);
        // The name comes from the widget's meta object, so TThrowingWidget needs its Q_OBJECT;
        // without it the class would be reported as QWidget.
        EXPECT_EQ(caught[0].SenderClass, QStringLiteral("TThrowingWidget"));
    }

    // The widget still takes events afterwards.
    caught.clear();
    EXPECT_TRUE(SendKey(&w, Qt::Key_A, false, sink));
    EXPECT_EQ(w.Handled, 1);
    EXPECT_TRUE(caught.empty());
}

TEST(ExceptionLog, DroppedWhileTerminatingAndAFailingSinkDoesNotEscape)
{
    TThrowingWidget w;
    int calls = 0;
    // While terminating, the exception is still caught and the result is still false, but the sink
    // is not called.
    EXPECT_FALSE(SendKey(&w, Qt::Key_F5, true, [&](const TTLExceptionInfo &) { ++calls; }));
    EXPECT_EQ(calls, 0);

    // The count goes from 0 to 1 and no further: an exception thrown by the sink is swallowed and
    // not handed to the sink again.
    EXPECT_NO_THROW(SendKey(&w, Qt::Key_F5, false, [&](const TTLExceptionInfo &) {
        ++calls;
        throw std::runtime_error("the log failed as well");
    }));
    EXPECT_EQ(calls, 1);
    // Without a sink the exception still ends at the guard.
    EXPECT_NO_THROW(SendKey(&w, Qt::Key_F5, false, TTLExceptionSink()));
}

TEST(ExceptionLog, EntryHasFourLines)
{
    const QDateTime when(QDate(2026, 3, 14), QTime(15, 9, 26));
    // The order is fixed: time with heading, message, class of the sender, then a rule of 81
    // dashes that divides one entry from the next.
    const QStringList entry = TLExceptionLogEntry(when, {QStringLiteral("Access denied"), QStringLiteral("TFrame2")});
    ASSERT_EQ(entry.size(), 4);
    EXPECT_EQ(entry[0], FormatDateTimeText(when) + QStringLiteral(" - Unexpected error"));
    EXPECT_EQ(entry[1], QStringLiteral("Access denied"));
    EXPECT_EQ(entry[2], QStringLiteral("TFrame2"));
    EXPECT_EQ(entry[3], QString(81, u'-'));
}

// An empty memo gives one empty line and not an empty list, because split() returns the whole text
// when it finds no separator.
QStringList MemoLines(const QPlainTextEdit &memo)
{
    return memo.toPlainText().split(u'\n');
}

TEST(ExceptionLog, MemoIsClearedOnlyBeyondOneThousandLines)
{
    const QStringList entry{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QString(81, u'-')};
    QPlainTextEdit memo;
    TLAppendExceptionLog(&memo, entry);
    EXPECT_EQ(MemoLines(memo), entry); // no empty line in front of the first entry

    // The limit is tested before the entry is added. With 1000 lines nothing is cleared and the
    // four new ones make 1004; with 1001 the memo is emptied first and holds just the entry.
    for (const int before : {1000, 1001}) {
        memo.clear();
        QStringList lines;
        for (int i = 0; i < before; ++i)
            lines << QString::number(i);
        memo.setPlainText(lines.join(u'\n'));
        // Makes sure each line became one block, so that the count stands exactly on either side
        // of the limit.
        ASSERT_EQ(memo.document()->blockCount(), before);
        TLAppendExceptionLog(&memo, entry);
        if (before == 1000) {
            EXPECT_EQ(memo.document()->blockCount(), 1004);
            // The oldest line is still in front, so the entry went to the end and nothing was
            // trimmed to make room.
            EXPECT_EQ(memo.document()->firstBlock().text(), QStringLiteral("0"));
        } else {
            EXPECT_EQ(MemoLines(memo), entry);
        }
    }
}

} // namespace

#include "test_exception_log.moc"
