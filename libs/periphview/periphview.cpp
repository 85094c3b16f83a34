/*
 * Builds the paths of the description files from a folder and a chip name. SetSvdFolder stores a
 * normalised override that every path lookup goes through by way of SvdFolder. The overloads
 * taking a chip number translate it with ChipName first.
 */
#include "periphview.h"

#include <QCoreApplication>
#include <QDir>

namespace {

QString &FolderOverride()
{
    static QString folder;
    return folder;
}

} // namespace

QString PeriphView::SvdFolder()
{
    const QString &folder = FolderOverride();
    if (!folder.isEmpty())
        return folder;
    // Needs the application object to exist, as Qt derives the folder from it.
    return QCoreApplication::applicationDirPath() + QLatin1String("/norvex_svd/");
}

void PeriphView::SetSvdFolder(const QString &folder)
{
    QString cleaned = folder.isEmpty() ? QString() : QDir::cleanPath(QDir::fromNativeSeparators(folder));
    // cleanPath drops a trailing slash, so "/data/svd/" becomes "/data/svd" and gets it back here;
    // the root "/" keeps its own.
    if (!cleaned.isEmpty() && !cleaned.endsWith(QLatin1Char('/')))
        cleaned += QLatin1Char('/');
    FolderOverride() = cleaned;
}

QString PeriphView::GetSvdPath(const QString &chipName)
{
    return SvdFolder() + chipName.toLower() + QLatin1String(".svd");
}

QString PeriphView::GetArmSvdPath(const QString &chipName)
{
    return SvdFolder() + chipName.toLower() + QLatin1String(".armsvd");
}

QString PeriphView::GetSvdPath(_enumChipType chip)
{
    return GetSvdPath(ChipName(chip));
}

QString PeriphView::GetArmSvdPath(_enumChipType chip)
{
    return GetArmSvdPath(ChipName(chip));
}

const QStringList &PeriphView::ChipNames()
{
    // The position is the enum value, so a new chip goes to the same place in both.
    static const QStringList names{
        QStringLiteral("VX100"), QStringLiteral("VX200"), QStringLiteral("VX300"),
        QStringLiteral("VX400"), QStringLiteral("VX500"), QStringLiteral("VX600"),
        QStringLiteral("VX700"), QStringLiteral("VX800"), QStringLiteral("VX900")};
    return names;
}

QString PeriphView::ChipName(int chip)
{
    const QStringList &names = ChipNames();
    return chip >= 0 && chip < names.size() ? names.at(chip) : QString();
}
