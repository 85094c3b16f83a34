/*
 * Drives a clickable label, a line edit that takes dropped files, an image switch and a singleton
 * with synthetic events and direct calls, then reads their state back. The helper classes count
 * what cannot be read from the widgets: hook calls, presses that reach a parent, and paint events.
 * The look of the switch is judged by one pixel in the middle of a grabbed picture, compared with
 * a table of track colours.
 */
#include <customlabel.h>
#include <droplineedit.h>
#include <imageswitch.h>
#include <widgetry.h>

#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

namespace {

class HookLabel : public CustomLabel
{
public:
    using CustomLabel::CustomLabel;
    // Replaces the base version without calling it; the count alone shows that the label has
    // called its hook.
    void rightButtonClicked() override { ++rightClicks; }
    int rightClicks = 0;
};

// Used as the label's parent. Qt passes a mouse press that a child ignores on to its parent, where
// it is counted.
class PressRecorder : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets the paint event go on to the widget, which is still drawn as usual.
        return false;
    }
};

// Track colours of the switch images in resources/widgetry/switch_images.qrc.
QColor TrackColour(int style, bool on)
{
    // The index is the style value from 0 to 2; it is not range checked, so callers must stay
    // within the table.
    static const QColor off[] = {QColor(158, 158, 158), QColor(176, 190, 197), QColor(189, 189, 189)};
    static const QColor onColours[] = {QColor(76, 175, 80), QColor(33, 150, 243), QColor(255, 152, 0)};
    return on ? onColours[style] : off[style];
}

// grab() renders the widget even when it was never shown. At 87 by 28 with a pixel ratio of 1, the
// sample is at (43, 14).
QColor CentreColour(ImageSwitch &button)
{
    const QImage image = button.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

class TestSmallWidgets : public QObject
{
    Q_OBJECT

private slots:
    void labelButtons_data();
    void labelButtons();
    void labelTextAndTag();

    void dropLineEdit();

    void switchClicks();
    void switchSetCheckedRepaintsOnChange();
    void switchStyles_data();
    void switchStyles();
    void switchProperties();

    void singleton();
};

void TestSmallWidgets::labelButtons_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<int>("hook");
    QTest::newRow("left") << int(Qt::LeftButton) << 1 << 0;
    QTest::newRow("right") << int(Qt::RightButton) << 0 << 1;
    QTest::newRow("middle") << int(Qt::MiddleButton) << 0 << 0;
}

void TestSmallWidgets::labelButtons()
{
    QFETCH(int, button);
    QFETCH(int, clicked);
    QFETCH(int, hook);

    PressRecorder parent;
    auto *label = new HookLabel(&parent);
    label->setText(QStringLiteral("label"));
    label->resize(60, 20);
    QSignalSpy clicks(label, &CustomLabel::clicked);

    // Only the press is sent, without a release, so the signal and the hook have to react to the
    // press itself.
    QTest::mousePress(label, Qt::MouseButton(button), Qt::NoModifier, QPoint(5, 5));

    QCOMPARE(clicks.count(), clicked);
    QCOMPARE(label->rightClicks, hook);
    // The label's own handling passes a plain label's press on to its parent.
    QCOMPARE(parent.presses, 1);
}

void TestSmallWidgets::labelTextAndTag()
{
    CustomLabel label;
    QCOMPARE(label.GetTag(), QString());
    label.SetTag(QStringLiteral("row-7"));
    QCOMPARE(label.GetTag(), QStringLiteral("row-7"));

    // The percent sign has to come through unchanged, and an empty text below still gets its pair
    // of tags.
    label.setTextUnderline(QStringLiteral("打开 50%"));
    QCOMPARE(label.text(), QStringLiteral("<u>打开 50%</u>"));
    label.setTextUnderline(QString());
    QCOMPARE(label.text(), QStringLiteral("<u></u>"));
}

void TestSmallWidgets::dropLineEdit()
{
    DropLineEdit edit;
    edit.setText(QStringLiteral("before"));
    QVERIFY(edit.acceptDrops());
    QSignalSpy returns(&edit, &QLineEdit::returnPressed);

    // Plain text is refused when the drag enters, so Qt never delivers its drop here.
    QMimeData text;
    text.setText(QStringLiteral("/plain/text"));
    QDragEnterEvent enterText(QPoint(2, 2), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&edit, &enterText);
    QVERIFY(!enterText.isAccepted());
    QCOMPARE(edit.text(), QStringLiteral("before"));
    QCOMPARE(returns.count(), 0);

    // Files dragged with a text beside them: the first file is taken, never the text.
    QMimeData files;
    // The name has a blank and non-ASCII characters, so a path left in URL encoding would not
    // match the expected text.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/data/固件 a.bin")),
                   QUrl::fromLocalFile(QStringLiteral("/data/b.bin"))});
    files.setText(QStringLiteral("dragged text"));
    // The enter event goes first, as in a real drag, where Qt delivers a drop only after the enter
    // was accepted.
    QDragEnterEvent enterFiles(QPoint(2, 2), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&edit, &enterFiles);
    QVERIFY(enterFiles.isAccepted());
    QDropEvent dropFiles(QPointF(2, 2), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&edit, &dropFiles);
    QVERIFY(dropFiles.isAccepted());
    QCOMPARE(edit.text(), QStringLiteral("/data/固件 a.bin"));
    // The drop acts like pressing Return, once for the whole drop although two files were dragged.
    QCOMPARE(returns.count(), 1);
}

void TestSmallWidgets::switchClicks()
{
    ImageSwitch button;
    button.resize(87, 28);
    QVERIFY(!button.getChecked());
    QCOMPARE(button.getButtonStyle(), ImageSwitch::ButtonStyle_2);
    QCOMPARE(button.sizeHint(), QSize(87, 28));
    QCOMPARE(button.minimumSizeHint(), QSize(87, 28));
    QCOMPARE(CentreColour(button), TrackColour(1, false));
    // The switch has no signals; whoever uses it reads its state.
    const QMetaObject *meta = button.metaObject();
    // Starting at methodOffset() skips the methods inherited from the base classes, which do have
    // signals.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        QVERIFY(meta->method(i).methodType() != QMetaMethod::Signal);

    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY(button.getChecked());
    QCOMPARE(CentreColour(button), TrackColour(1, true));
    // The switch does not look at the button: a right click turns it off again just as a left
    // click turned it on.
    QTest::mouseClick(&button, Qt::RightButton);
    QVERIFY(!button.getChecked());
    QCOMPARE(CentreColour(button), TrackColour(1, false));
}

void TestSmallWidgets::switchSetCheckedRepaintsOnChange()
{
    ImageSwitch button;
    PaintCounter counter;
    button.installEventFilter(&counter);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    // The first paint has to be over before the counter is reset, or it would be mistaken for a
    // repaint.
    QTRY_VERIFY(counter.paints > 0);

    counter.paints = 0;
    button.setChecked(false);
    // Gives a repaint that was only queued the time to arrive; without the wait, the count would
    // be 0 in either case.
    QTest::qWait(50);
    QCOMPARE(counter.paints, 0);

    button.setChecked(true);
    // Tested before the colour, since grabbing draws the widget anew and would show the right
    // colour even without a repaint.
    QTRY_VERIFY(counter.paints > 0);
    QVERIFY(button.getChecked());
    QCOMPARE(CentreColour(button), TrackColour(1, true));
}

void TestSmallWidgets::switchStyles_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QSize>("size");
    QTest::newRow("style 1 off") << 0 << false << QSize(87, 28);
    QTest::newRow("style 1 on") << 0 << true << QSize(87, 28);
    QTest::newRow("style 3 off") << 2 << false << QSize(96, 38);
    QTest::newRow("style 3 on") << 2 << true << QSize(96, 38);
}

void TestSmallWidgets::switchStyles()
{
    QFETCH(int, style);
    QFETCH(bool, on);
    QFETCH(QSize, size);

    ImageSwitch button;
    // Differs from both image sizes, so the size checked below can only come from setting the
    // style.
    button.resize(50, 50);
    button.setChecked(on);
    button.setButtonStyle(ImageSwitch::ButtonStyle(style));

    QCOMPARE(button.getButtonStyle(), ImageSwitch::ButtonStyle(style));
    QCOMPARE(button.size(), size);
    // The hint stays the same for style 3 too, although that style makes the widget 96 by 38.
    QCOMPARE(button.sizeHint(), QSize(87, 28));
    QCOMPARE(CentreColour(button), TrackColour(style, on));

    button.setChecked(!on);
    QCOMPARE(CentreColour(button), TrackColour(style, !on));

    // A value outside the table keeps the images and the size.
    button.setButtonStyle(ImageSwitch::ButtonStyle(7));
    // The unknown value is stored and returned, while the images of the last valid style stay in
    // use.
    QCOMPARE(int(button.getButtonStyle()), 7);
    QCOMPARE(button.size(), size);
    QCOMPARE(CentreColour(button), TrackColour(style, !on));
}

void TestSmallWidgets::switchProperties()
{
    ImageSwitch button;
    // setProperty() returns true only for a property declared in the class, so this also catches a
    // missing declaration.
    QVERIFY(button.setProperty("isChecked", true));
    QVERIFY(button.getChecked());
    QVERIFY(button.setProperty("buttonStyle", QVariant::fromValue(ImageSwitch::ButtonStyle_3)));
    QCOMPARE(button.getButtonStyle(), ImageSwitch::ButtonStyle_3);
    QCOMPARE(button.property("buttonStyle").value<ImageSwitch::ButtonStyle>(),
             ImageSwitch::ButtonStyle_3);
    const QMetaEnum styles = QMetaEnum::fromType<ImageSwitch::ButtonStyle>();
    QCOMPARE(styles.keyCount(), 3);
    // The names count from 1 and the values from 0, so value 2 is ButtonStyle_3.
    QCOMPARE(QString::fromLatin1(styles.valueToKey(2)), QStringLiteral("ButtonStyle_3"));
}

void TestSmallWidgets::singleton()
{
    // Starts from a known state, whether or not an instance exists already.
    Widgetry::Exitance();
    QVERIFY(!Widgetry::m_pInstance);

    // A QPointer turns null when its object is deleted, which shows below that the instance is
    // really destroyed and not just forgotten.
    QPointer<Widgetry> first = Widgetry::Instance();
    QVERIFY(first);
    QCOMPARE(Widgetry::Instance(), first.data());
    QCOMPARE(Widgetry::m_pInstance, first.data());
    // Without a parent, no other object deletes the instance, so it lives until Exitance() is
    // called.
    QVERIFY(!first->parent());

    Widgetry::Exitance();
    QVERIFY(!first);
    QVERIFY(!Widgetry::m_pInstance);
    Widgetry::Exitance();
    QVERIFY(!Widgetry::m_pInstance);

    // After being destroyed, the instance can be created again; the last call below removes it so
    // that it does not outlive the test.
    QVERIFY(Widgetry::Instance());
    QCOMPARE(Widgetry::m_pInstance, Widgetry::Instance());
    Widgetry::Exitance();
}

QTEST_MAIN(TestSmallWidgets)
#include "tst_smallwidgets.moc"
