#pragma once
// The font chooser of text rows and of a text logo: it offers the installed scalable faces and
// a regular or bold style (and, for the logo, italic); the size is shown fixed at the sign's
// pixel height. It returns the face and the weight of the style (400 or 700).
#include <QDialog>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;

class FontChooser : public QDialog {
    Q_OBJECT
public:
    FontChooser(QWidget* parent, const QString& language, int pixelHeight, bool offerItalic);

    // Preselects the face (the entry of that name, else the first beginning with it; no face:
    // the default face), the style (bold when weight is above 400) and italic.
    void preset(const QString& face, std::uint16_t weight, bool italic);
    QString face() const;
    std::uint16_t weight() const;
    bool italic() const;

    QFontComboBox* faceList() const { return m_face; }
    QComboBox* styleList() const { return m_style; }

    // Runs the chooser; on OK with a different choice than the one shown, face, weight and italic
    // take it and true is returned.
    static bool choose(QWidget* parent, const QString& language, int pixelHeight, bool offerItalic, QString& face,
                       std::uint16_t& weight, bool& italic);

private:
    void updateSample();

    int m_pixelHeight;
    QFontComboBox* m_face;
    QComboBox* m_style;
    QCheckBox* m_italic = nullptr;
    QLabel* m_sample;
    QString m_sampleText;
};
