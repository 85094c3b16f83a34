// The form base: the values the main window manages its forms by, the dock-visibility test
// and the language change that keeps the form's title.
#include "customdockwidget.h"
#include "mywidget.h"

#include <QLabel>
#include <QTest>
#include <QTranslator>

namespace {

// A form as the designer makes them: its retranslation also sets the generic title "Form".
class SampleForm : public MyWidget
{
public:
    explicit SampleForm(QWidget *parent = nullptr) : MyWidget(parent)
    {
        m_formType = FORM_VALUE;
        label = new QLabel(this);
        RetranslateUi();
    }

    void RetranslateUi() override
    {
        setWindowTitle(QStringLiteral("Form"));
        label->setText(QCoreApplication::translate("SampleForm", "数值"));
        ++retranslations;
    }

    QLabel *label = nullptr;
    int retranslations = 0;
};

// English for the sample form, without a .qm file.
class SampleTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *source, const char *,
                      int) const override
    {
        if (QByteArray(context) == "SampleForm" && QString::fromUtf8(source) == "数值")
            return QStringLiteral("Value");
        return QString();
    }
    bool isEmpty() const override { return false; }
};

} // namespace

class tst_FormBase : public QObject
{
    Q_OBJECT

private slots:
    void freshBase();
    void managedValues();
    void dockVisibilityFollowsTheKitMark();
    void languageChangeKeepsTheTitle();
};

void tst_FormBase::freshBase()
{
    MyWidget base;
    QCOMPARE(base.GetType(), 14);
    QCOMPARE(base.GetPage(), 0);
    QVERIFY(!base.IsActive());
    QCOMPARE(base.objectName(), QStringLiteral("MyWidget"));
    QVERIFY(!base.IsDockVisible());

    SampleForm form;
    QCOMPARE(form.GetType(), int(FORM_VALUE));
}

void tst_FormBase::managedValues()
{
    SampleForm form;
    form.SetPage(3);
    form.SetActive(true);
    QCOMPARE(form.GetPage(), 3);
    QVERIFY(form.IsActive());
    form.SetPage(-1);
    form.SetActive(false);
    QCOMPARE(form.GetPage(), -1);
    QVERIFY(!form.IsActive());
}

void tst_FormBase::dockVisibilityFollowsTheKitMark()
{
    // Without a parent, or inside anything but the kit's dock, the form counts as hidden
    // whatever its active flag says.
    SampleForm loose;
    loose.SetActive(true);
    QVERIFY(!loose.IsDockVisible());

    QWidget page;
    auto *onPage = new SampleForm(&page);
    QVERIFY(!onPage->IsDockVisible());

    QDockWidget plainDock;
    auto *inPlainDock = new SampleForm;
    plainDock.setWidget(inPlainDock);
    QVERIFY(!inPlainDock->IsDockVisible());

    CustomDockWidget dock(QStringLiteral("数值1"));
    auto *form = new SampleForm;
    dock.setWidget(form);
    QCOMPARE(form->parentWidget(), &dock);
    QVERIFY(form->IsDockVisible());
    dock.SetDockVisible(false);
    QVERIFY(!form->IsDockVisible());
    // Qt's own visibility does not count.
    dock.show();
    QVERIFY(!form->IsDockVisible());
    dock.SetDockVisible(true);
    dock.hide();
    QVERIFY(form->IsDockVisible());
}

void tst_FormBase::languageChangeKeepsTheTitle()
{
    SampleForm form;
    form.setWindowTitle(QStringLiteral("数值1"));
    const int before = form.retranslations;

    SampleTranslator english;
    QCoreApplication::installTranslator(&english);
    QTRY_COMPARE(form.label->text(), QStringLiteral("Value"));
    QCOMPARE(form.retranslations, before + 1);
    QCOMPARE(form.windowTitle(), QStringLiteral("数值1"));

    QCoreApplication::removeTranslator(&english);
    QTRY_COMPARE(form.label->text(), QStringLiteral("数值"));
    QCOMPARE(form.windowTitle(), QStringLiteral("数值1"));
}

QTEST_MAIN(tst_FormBase)
#include "tst_formbase.moc"
