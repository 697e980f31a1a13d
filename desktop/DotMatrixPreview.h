#pragma once
// DotMatrixPreview: one message row as the sign would show it, every dot one screen pixel with
// a one-pixel gap, lit dots in the light colour, unlit ones in the dark colour, the gaps in the
// background colour. Its height is held at 2h - 1 pixels for h dot lines. A clock overlay is
// redrawn every second.
#include "core/render/LogoDataBuilder.h"
#include "core/render/PreviewRender.h"

#include <QTimer>
#include <QWidget>

#include <functional>

class DotMatrixPreview : public QWidget {
    Q_OBJECT
public:
    // The colours and the brightness threshold are the configuration's, taken once here.
    explicit DotMatrixPreview(const Configuration& configuration, QWidget* parent = nullptr);

    // The setters do nothing when the value is unchanged.
    void setContent(int type, const QString& text);
    // The row as the sign gets it, shown in place of the content drawn alone (null: none).
    void setAsSent(const QImage& band);
    void setFontSpec(const QString& faceName, std::uint16_t weight);
    void setOverlay(int index);
    // forced: repaint and resize also when the value is unchanged (the form's initial update).
    void setRotation(int degrees, bool force = false);
    void setPixelHeight(int h, bool force = false);

    // Where a picture row's relative path is taken from (the project's folder).
    void setPictureFolder(const QString& folder);
    // The logo pictures a logo overlay shows (owned by the view).
    void setLogoImages(const LogoImages* images) { m_logo = images; }
    // Where the time comes from (tests fix it).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    int pixelHeight() const { return m_content.pixelHeight; }
    bool clockTimerRunning() const { return m_timer.isActive(); }
    // Renders the row as the next paint would, without painting.
    DotGrid renderDots();
    // Pixels from one dot to the next: 2, or more as the preview grows (whole pixels).
    int pitch() const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The columns the preview shows at its least width; larger dots never show fewer.
    static constexpr int kShownColumns = 350;
    int pitchFor(int width) const;
    // The height that lines of dots at a pitch take, and the lines the preview shows.
    static int heightAt(int pitch, int lines);
    int lines() const;
    void invalidate();
    void onTimer();

    PreviewContent m_content;
    QRgb m_background, m_dark, m_light;
    std::uint8_t m_threshold;
    QTimer m_timer;
    int m_stripDots = 0;
    const LogoImages* m_logo = nullptr;
    std::function<QDateTime()> m_clock;
};
