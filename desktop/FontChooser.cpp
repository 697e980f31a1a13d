#include "desktop/FontChooser.h"

#include "core/render/BitmapFaces.h"
#include "core/render/TextRasteriser.h"
#include "core/settings/Catalogue.h"
#include "desktop/NamedComboBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>

namespace {

// A family that several foundries ship is listed by Qt once for each ("C059 [UKWN]", "C059 [urw]");
// the user chooses a family, and fontconfig picks its best file: one entry a family.
void showOneEntryPerFamily(QFontComboBox* list)
{
    auto* families = qobject_cast<QStringListModel*>(list->model());
    if (!families) return;
    QStringList shown;
    for (const QString& family : families->stringList()) {
        const QString name = family.section(QStringLiteral(" ["), 0, 0);
        if (shown.isEmpty() || shown.last().compare(name, Qt::CaseInsensitive) != 0) shown << name;
    }
    shown.removeDuplicates();
    families->setStringList(shown);
}

}  // namespace

FontChooser::FontChooser(QWidget* parent, const QString& language, int pixelHeight, bool offerItalic)
    : QDialog(parent), m_pixelHeight(pixelHeight)
{
    auto text = [&language](const char* key) { return lookupText(language, QLatin1String(key)); };
    setWindowTitle(text("FONTDIALOG_TITLE"));
    auto* form = new QFormLayout(this);
    // Outline faces and the bitmap faces drawn for the signs' heights (WenQuanYi Bitmap Song).
    registerBitmapFaces();
    m_face = new NamedFontComboBox(this);
    m_face->setFontFilters(QFontComboBox::AllFonts);
    showOneEntryPerFamily(m_face);
    m_face->setAccessibleName(text("FONTDIALOG_FACE"));
    form->addRow(text("FONTDIALOG_FACE"), m_face);
    m_style = new NamedComboBox(this);
    m_style->addItem(text("FONTDIALOG_REGULAR"));
    m_style->addItem(text("FONTDIALOG_BOLD"));
    m_style->setAccessibleName(text("FONTDIALOG_STYLE"));
    form->addRow(text("FONTDIALOG_STYLE"), m_style);
    if (offerItalic) {
        m_italic = new QCheckBox(text("FONTDIALOG_ITALIC"), this);
        form->addRow(QString(), m_italic);
        connect(m_italic, &QCheckBox::toggled, this, &FontChooser::updateSample);
    }
    // The size is the sign's pixel height; it is shown, not chosen.
    auto* size = new QLineEdit(QString::number(pixelHeight), this);
    size->setEnabled(false);
    size->setAccessibleName(text("FONTDIALOG_SIZE"));
    form->addRow(text("FONTDIALOG_SIZE"), size);
    m_sampleText = text("FONTDIALOG_SAMPLE");
    m_sample = new QLabel(this);
    m_sample->setMinimumHeight(48);
    m_sample->setAlignment(Qt::AlignCenter);
    form->addRow(m_sample);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(text("BUTTONOK_TITLE"));
    buttons->button(QDialogButtonBox::Cancel)->setText(text("BUTTONCANCEL_TITLE"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_face, &QFontComboBox::currentFontChanged, this, &FontChooser::updateSample);
    connect(m_style, &QComboBox::currentIndexChanged, this, &FontChooser::updateSample);
    updateSample();
}

void FontChooser::preset(const QString& face, std::uint16_t weight, bool italic)
{
    // A row without a face is drawn in the default face at 400: the chooser shows that.
    // A face named with its foundry ("C059 [urw]") is found by its family.
    const QString shown = (face.isEmpty() ? defaultSignFace(m_pixelHeight) : face).section(QStringLiteral(" ["), 0, 0);
    int match = m_face->findText(shown, Qt::MatchFixedString);
    for (int i = 0; match < 0 && i < m_face->count(); ++i) {
        if (m_face->itemText(i).startsWith(shown, Qt::CaseInsensitive)) match = i;
    }
    if (match >= 0) m_face->setCurrentIndex(match);
    m_style->setCurrentIndex(!face.isEmpty() && weight > 400 ? 1 : 0);
    if (m_italic) m_italic->setChecked(italic);
    updateSample();
}

QString FontChooser::face() const { return m_face->currentText(); }

std::uint16_t FontChooser::weight() const { return m_style->currentIndex() == 1 ? 700 : 400; }

// Without the italic box the answer is false, whatever preset() was given.
bool FontChooser::italic() const { return m_italic && m_italic->isChecked(); }

void FontChooser::updateSample()
{
    QFont f = makeCellFont(face(), weight(), m_pixelHeight, italic());
    // The sample is drawn at twice the sign's height but at least 24 pixels: 16 gives 32, and 12
    // or less gives 24.
    f.setPixelSize(std::max(m_pixelHeight * 2, 24));
    m_sample->setFont(f);
    m_sample->setText(m_sampleText);
}

bool FontChooser::choose(QWidget* parent, const QString& language, int pixelHeight, bool offerItalic, QString& face,
                         std::uint16_t& weight, bool& italic)
{
    FontChooser chooser(parent, language, pixelHeight, offerItalic);
    chooser.preset(face, weight, italic);
    // Taken after preset(), since the controls may not show exactly what was passed in: a weight
    // of 500 reads back as 700, and comparing with the caller's value would report a change the
    // user never made.
    const QString shownFace = chooser.face();
    const std::uint16_t shownWeight = chooser.weight();
    const bool shownItalic = chooser.italic();
    if (chooser.exec() != QDialog::Accepted) return false;
    // OK on what was shown is no choice: the font stays as it was (a row in the default face
    // keeps naming none).
    if (chooser.face() == shownFace && chooser.weight() == shownWeight && chooser.italic() == shownItalic) return false;
    // One changed control writes all three values. Making a row in the default face bold therefore
    // also gives it the name of the face shown. On every false return the caller's values are
    // untouched.
    face = chooser.face();
    weight = chooser.weight();
    italic = chooser.italic();
    return true;
}
