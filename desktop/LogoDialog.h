#pragma once
// LogoDialog: the logo editor. Text or picture, the text or the BMP path, the font of a text logo
// (face, bold, italic at the sign's pixel height) or a file chooser, and a live sample in the
// sign's dark and highlight colours. OK keeps the trimmed choice in logo(); Cancel leaves it.
#include "core/project/LogoSettings.h"
#include "core/settings/Configuration.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class LogoDialog : public QDialog {
    Q_OBJECT
public:
    // Edits a copy of logo; the sample takes the sign's colours of the configuration.
    LogoDialog(int pixelHeight, const QString& language, const LogoSettings& logo, const Configuration& configuration,
               QWidget* parent);

    // The logo as edited (after OK: as chosen).
    const LogoSettings& logo() const { return m_logo; }

    QLineEdit* textEdit() const { return m_edit; }
    QPushButton* fontButton() const { return m_button; }
    QRadioButton* imageRadio() const { return m_imageRadio; }
    int contentType() const { return m_contentType; }
    // Where a relative picture path of the logo is taken from (the project's folder).
    void setPictureFolder(const QString& folder) { m_pictureFolder = folder; }
    // The sample as drawn (for tests): 4 h wide, the edit's height.
    QImage sample();
    // What the editor says of the logo: that it is wider than the sign shows, or why its picture
    // cannot be used; empty when all is well.
    QString note() const;

    void accept() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setContentType(int type);
    void nameButton();
    void updateNote();
    void onButton();
    QRect sampleRect() const;

    LogoSettings m_logo;
    int m_pixelHeight;
    int m_contentType;
    QString m_language;
    QString m_faceName;
    QString m_pictureFolder;
    int m_bold;
    int m_italic;
    QRgb m_dark;
    QRgb m_light;
    QLineEdit* m_edit;
    QPushButton* m_button;
    QRadioButton* m_textRadio;
    QRadioButton* m_imageRadio;
    QLabel* m_note;
};
