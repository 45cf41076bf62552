// The desktop's text-size factor, in percent, kept current for the whole
// process. Windows read it when they are built; the main window compares the
// current and the previous value to decide whether to offer a restart.
#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QVariant>

#include <cstdint>
#include <memory>

// Where the factor comes from. The desktop's one lives on the session bus; tests
// hand in their own. A source may announce a possible change from any thread.
class TTextScaleSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The factor in percent; 100 when it cannot be had.
    virtual int32_t ReadScale() = 0;

signals:
    // Something may have changed: the monitor reads again and decides.
    void Changed();
};

// The desktop portal's settings ("text-scaling-factor" of
// org.gnome.desktop.interface). Without a session bus or a portal it answers
// 100 at once; calls are bounded by a short timeout so a wedged bus cannot
// freeze the program's start.
class TPortalTextScaleSource : public TTextScaleSource
{
    Q_OBJECT
public:
    explicit TPortalTextScaleSource(QObject *parent = nullptr);
    int32_t ReadScale() override;
    // One read of the factor, without watching for changes.
    static int32_t ReadPortalScale();

    // Milliseconds one call on the bus may take.
    static constexpr int CallTimeoutMs = 500;

private slots:
    void SettingChanged(const QDBusMessage &msg);
};

// The percentage of a factor as the desktop hands it over (a double such as 1.25,
// possibly wrapped in variants); 100 for anything that is no usable factor.
int32_t TextScalePercentFromFactor(const QVariant &factor);

class TTextScaleMonitor : public QObject
{
    Q_OBJECT
public:
    // A monitor over the given source; the process-wide one is Instance().
    explicit TTextScaleMonitor(std::unique_ptr<TTextScaleSource> source, QObject *parent = nullptr);
    ~TTextScaleMonitor() override;

    // The process-wide monitor over the desktop's settings, created on first use.
    static TTextScaleMonitor &Instance();
    static void ReleaseInstance();

    int32_t CurrentScale() const { return GetCurrentScale(); }
    int32_t PreviousScale() const { return GetOldScale(); }
    int32_t GetCurrentScale() const { return FCurrentScale; }
    int32_t GetOldScale() const { return FOldScale; }

    // The desktop's factor read afresh, or 100.
    static int32_t ReadTextScaleFromRegistry();

public slots:
    // The source reported a possible change: read again, keep the old value
    // only when the factor really moved.
    void OnRegistryChange();

signals:
    // Raised in the user-interface thread after the factor really changed.
    void OnTextScaleChange(int32_t currentScale, int32_t previousScale);

private:
    std::unique_ptr<TTextScaleSource> FRegMon;
    int32_t FCurrentScale = 100;
    int32_t FOldScale = 100;
};
