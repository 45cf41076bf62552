// The map picture under the metadata pane: shown centred at its own size,
// never stretched; a click asks for the web map of the position.
#pragma once

#include <QImage>
#include <QLabel>

#include <functional>

class TTLStaticMapView : public QLabel
{
    Q_OBJECT
public:
    explicit TTLStaticMapView(QWidget *parent = nullptr);

    void SetPicture(const QImage &picture);
    void ClearPicture();
    // No picture came (no network, an answer that is no picture): the
    // control says so instead of staying blank.
    void ShowFailure(const QString &text);
    QString FailureText() const { return FFailure; }
    const QImage &Picture() const { return FPicture; }
    bool HasPicture() const { return !FPicture.isNull(); }
    // Pictures shown since the control was made (tests follow deliveries).
    int PicturesShown() const { return FShown; }

    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QImage FPicture;
    QString FFailure;
    int FShown = 0;
};
