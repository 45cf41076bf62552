#include "ui/TLTextScale.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QThread>

#include <cmath>
#include <utility>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString InterfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString TextScalingKey = QStringLiteral("text-scaling-factor");

TTextScaleMonitor *GInstance = nullptr;

} // namespace

int32_t TextScalePercentFromFactor(const QVariant &factor)
{
    QVariant v = factor;
    // Older portals wrap the value twice; a bound keeps a hostile reply from looping.
    for (int depth = 0; depth < 8 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    const int type = v.metaType().id();
    if (type != QMetaType::Double && type != QMetaType::Float && type != QMetaType::Int && type != QMetaType::UInt &&
        type != QMetaType::LongLong && type != QMetaType::ULongLong)
        return 100;
    const double f = v.toDouble();
    // Desktops offer factors of about 0.5 to 3; anything far outside is no factor.
    if (!std::isfinite(f) || f < 0.1 || f > 10.0)
        return 100;
    return int32_t(std::lround(f * 100.0));
}

TPortalTextScaleSource::TPortalTextScaleSource(QObject *parent) : TTextScaleSource(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;

    bus.connect(PortalService, PortalPath, PortalSettings, QStringLiteral("SettingChanged"), this,
                SLOT(SettingChanged(QDBusMessage)));
}

int32_t TPortalTextScaleSource::ReadScale()
{
    return ReadPortalScale();
}

int32_t TPortalTextScaleSource::ReadPortalScale()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 100;
    QDBusMessage call =
        QDBusMessage::createMethodCall(PortalService, PortalPath, PortalSettings, QStringLiteral("Read"));
    call << InterfaceNamespace << TextScalingKey;
    const QDBusMessage reply = bus.call(call, QDBus::Block, CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 100;
    return TextScalePercentFromFactor(reply.arguments().constFirst());
}

void TPortalTextScaleSource::SettingChanged(const QDBusMessage &msg)
{
    // Taken as a whole message: a slot typed (QString, QString, QDBusVariant)
    // fails to connect on a fresh bus connection (the D-Bus types are not yet
    // registered then), and nothing of the signal is trusted but the two
    // names anyway: the value is read afresh.
    const QList<QVariant> args = msg.arguments();
    if (args.size() >= 2 && args.at(0).toString() == InterfaceNamespace && args.at(1).toString() == TextScalingKey)
        emit Changed();
}

TTextScaleMonitor::TTextScaleMonitor(std::unique_ptr<TTextScaleSource> source, QObject *parent)
    : QObject(parent), FRegMon(std::move(source))
{
    FOldScale = 100;
    FCurrentScale = FRegMon ? FRegMon->ReadScale() : 100;
    if (FRegMon)
        // Queued whenever the source speaks from another thread, so both fields
        // are only ever touched in the thread the monitor lives in.
        connect(FRegMon.get(), &TTextScaleSource::Changed, this, &TTextScaleMonitor::OnRegistryChange);
}

TTextScaleMonitor::~TTextScaleMonitor() = default;

TTextScaleMonitor &TTextScaleMonitor::Instance()
{
    if (!GInstance) {
        GInstance = new TTextScaleMonitor(std::make_unique<TPortalTextScaleSource>());
        // Whoever asks first, the monitor and its bus watcher belong to the
        // user-interface thread.
        if (QCoreApplication *app = QCoreApplication::instance(); app && GInstance->thread() != app->thread()) {
            GInstance->FRegMon->moveToThread(app->thread());
            GInstance->moveToThread(app->thread());
        }
        // Gone with the application object, while the bus connection still works.
        static bool releaseRegistered = false;
        if (QCoreApplication::instance() && !std::exchange(releaseRegistered, true))
            qAddPostRoutine(&TTextScaleMonitor::ReleaseInstance);
    }
    return *GInstance;
}

void TTextScaleMonitor::ReleaseInstance()
{
    TTextScaleMonitor *m = GInstance;
    GInstance = nullptr;
    delete m;
}

int32_t TTextScaleMonitor::ReadTextScaleFromRegistry()
{
    return TPortalTextScaleSource::ReadPortalScale();
}

void TTextScaleMonitor::OnRegistryChange()
{
    if (!FRegMon)
        return;
    const int32_t scale = FRegMon->ReadScale();
    if (scale == FCurrentScale)
        return;
    FOldScale = FCurrentScale;
    FCurrentScale = scale;
    emit OnTextScaleChange(FCurrentScale, FOldScale);
}
