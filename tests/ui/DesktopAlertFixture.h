// Shared set-up of the desktop-alert tests: a manual clock for every alert
// timer and a pointer the test puts where it likes (far away by default).
#pragma once

#include "ui/SpTBXDesktopAlert.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

class DesktopAlertFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock = std::make_unique<TSpTBXAlertClock>();
        Pointer = QPoint(-10000, -10000);
        SetDesktopAlertCursorPos([this] { return Pointer; });
        GlobalStacker()->SetPosition(dapBottomRight);
    }
    void TearDown() override
    {
        for (auto &alert : Alerts)
            delete alert.data();
        Alerts.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetDesktopAlertCursorPos(nullptr);
        GlobalStacker()->SetPosition(dapBottomRight);
        Clock.reset();
    }

    // An alert with texts, kept for clean-up.
    TSpTBXDesktopAlert *NewAlert(const QString &header = QStringLiteral("Header"), QObject *owner = nullptr)
    {
        auto *alert = new TSpTBXDesktopAlert(owner);
        alert->SetHeaderText(header);
        alert->SetMessageText(QStringLiteral("Message text"));
        Alerts.push_back(alert);
        return alert;
    }

    static TSpTBXFadeAlertStyleHandler *Fade(TSpTBXDesktopAlert *alert)
    {
        return dynamic_cast<TSpTBXFadeAlertStyleHandler *>(alert->StyleHandler());
    }

    static QRect WorkArea()
    {
        QScreen *s = QGuiApplication::primaryScreen();
        return s->availableGeometry().isEmpty() ? s->geometry() : s->availableGeometry();
    }

    // Runs the clock through the whole fade-in.
    void FinishFadeIn() { Clock->Advance(250); }

    std::unique_ptr<TSpTBXAlertClock> Clock;
    QPoint Pointer;
    std::vector<QPointer<TSpTBXDesktopAlert>> Alerts;
};
