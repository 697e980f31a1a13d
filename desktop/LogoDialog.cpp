/*
 * Edits a logo, either a line of text or a picture file, and shows a live sample and a note when
 * something would be cut off or cannot be loaded. The choices live in the controls and in members
 * of their own; accept alone copies them into m_logo, so Cancel leaves it as it was given. Each
 * change of text, type or font calls for a repaint, which draws the sample anew, and for
 * updateNote, which measures the content again.
 */
#include "desktop/LogoDialog.h"

#include "core/project/LogoSettings.h"
#include "core/render/DotPicture.h"
#include "core/render/LogoDataBuilder.h"
#include "core/render/PictureFile.h"
#include "core/render/TextRasteriser.h"
#include "core/settings/Catalogue.h"
#include "desktop/FileChooser.h"
#include "desktop/FontChooser.h"
#include "desktop/PictureFilter.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

// Any height other than 12 counts as 16, so the widths derived from it are 48 or 64 and nothing
// else.
LogoDialog::LogoDialog(int pixelHeight, const QString& language, const LogoSettings& logo,
                       const Configuration& configuration, QWidget* parent)
    : QDialog(parent), m_logo(logo), m_pixelHeight(pixelHeight == 12 ? 12 : 16), m_contentType(logo.isImage ? 1 : 0),
      m_language(language), m_faceName(logo.faceName), m_bold(logo.bold), m_italic(logo.italic)
{
    auto text = [this](const char* key) { return lookupText(m_language, QLatin1String(key)); };
    setWindowTitle(text("LOGOEDITOR_TITLE"));
    auto* grid = new QGridLayout(this);
    m_textRadio = new QRadioButton(text("CONTENT_TYPE_TEXT"), this);
    m_imageRadio = new QRadioButton(text("CONTENT_TYPE_IMAGE"), this);
    m_textRadio->setChecked(m_contentType == 0);
    m_imageRadio->setChecked(m_contentType == 1);
    grid->addWidget(m_textRadio, 0, 0);
    grid->addWidget(m_imageRadio, 0, 1);
    m_edit = new QLineEdit(logo.content, this);
    m_edit->setAccessibleName(text("LOGOEDITOR_TITLE"));
    m_button = new QPushButton(logo.isImage ? QStringLiteral("...") : QStringLiteral("&A"), this);
    grid->addWidget(m_edit, 1, 0, 1, 2);
    grid->addWidget(m_button, 1, 2);
    // Needs both m_button and m_contentType, so it can run only once the button exists.
    nameButton();
    // Room for the sample under the edit, two edit heights down.
    grid->setRowMinimumHeight(2, 2 * m_edit->sizeHint().height());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(text("BUTTONOK_TITLE"));
    buttons->button(QDialogButtonBox::Cancel)->setText(text("BUTTONCANCEL_TITLE"));
    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    grid->addWidget(m_note, 3, 0, 1, 3);
    grid->addWidget(buttons, 4, 0, 1, 3);
    setMinimumWidth(360);

    // The sign's colours.
    const DotStyle colours = dotStyleFor(configuration);
    m_dark = colours.dark;
    m_light = colours.lit;

    // QWidget::update has several overloads, and qOverload<>() picks the one without arguments.
    connect(m_edit, &QLineEdit::textChanged, this, qOverload<>(&QWidget::update));
    connect(m_edit, &QLineEdit::textChanged, this, &LogoDialog::updateNote);
    // The clicked signal comes only from the user, and also when the chosen button is clicked
    // again; setContentType drops that case.
    connect(m_textRadio, &QRadioButton::clicked, this, [this] { setContentType(0); });
    connect(m_imageRadio, &QRadioButton::clicked, this, [this] { setContentType(1); });
    connect(m_button, &QPushButton::clicked, this, &LogoDialog::onButton);
    connect(buttons, &QDialogButtonBox::accepted, this, &LogoDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    updateNote();
}

void LogoDialog::setContentType(int type)
{
    // The edit's text is kept when the type changes, so the same words are now read as a file name
    // or the other way round, and the note may change with them.
    if (type == m_contentType) return;
    m_contentType = type;
    update();
    m_button->setText(type == 0 ? QStringLiteral("&A") : QStringLiteral("..."));
    nameButton();
    updateNote();
}

QString LogoDialog::note() const
{
    const QString text = m_edit->text().trimmed();
    if (text.isEmpty()) return QString();
    int width = 0;
    if (m_contentType == 0) {
        // The font is measured against an image of the same format as the sample's, so that the
        // metrics are those of an image and not of the screen.
        QImage reference(1, 1, QImage::Format_RGB32);
        const QFont font = makeCellFont(m_faceName, m_bold ? 700 : 400, m_pixelHeight, m_italic != 0, &reference);
        // With TextShowMnemonic an ampersand marks the next letter and takes no width, as in the
        // sample: "A&B" is measured as "AB".
        width = QFontMetrics(font, &reference).size(Qt::TextShowMnemonic | Qt::TextSingleLine, text).width();
    } else {
        UserMessage problem;
        const QImage picture = loadPictureFile(text, m_pictureFolder, &problem);
        // A picture that cannot be loaded gives its reason as the note; the sample only stays
        // blank.
        if (picture.isNull()) return messageText(m_language, problem);
        width = picture.width();
    }
    // The sign keeps 48 or 64 columns of a logo: the rest would be lost unsaid.
    const int kept = logoColumnsFor(m_pixelHeight);
    // At height 16 a width of 64 gives no note, while 70 gives one naming 70 and 64.
    if (width <= kept) return QString();
    return messageText(m_language,
                       UserMessage(MessageKey::LogoTooWide, {QString::number(width), QString::number(kept)}));
}

void LogoDialog::updateNote() { m_note->setText(note()); }

void LogoDialog::nameButton()
{
    // The caption is a sign ("A", "..."); a screen reader hears what the button is for.
    m_button->setAccessibleName(messageText(
        m_language, UserMessage(m_contentType == 0 ? MessageKey::FontForLogo : MessageKey::PictureForLogo)));
}

void LogoDialog::onButton()
{
    if (m_contentType == 0) {
        // The chooser works on copies, so a cancelled or unchanged choice leaves the members
        // alone. The weight is mapped both ways: bold goes in as 700, and anything above 400 comes
        // back as bold.
        QString face = m_faceName;
        std::uint16_t weight = m_bold ? 700 : 400;
        bool italic = m_italic != 0;
        if (!FontChooser::choose(this, m_language, m_pixelHeight, true, face, weight, italic)) return;
        m_faceName = face;
        m_bold = weight > 400 ? 1 : 0;
        m_italic = italic ? 1 : 0;
        update();
        updateNote();
        return;
    }
    const QString file = chooseFileToOpen(this, QString(), m_pictureFolder, pictureFileFilter(m_language));
    // Setting the text emits textChanged, which already repaints the sample and renews the note. A
    // cancelled choice is empty and keeps the old name.
    if (!file.isEmpty()) m_edit->setText(file);
}

QRect LogoDialog::sampleRect() const
{
    const QRect e = m_edit->geometry();
    // One edit height is left free below the edit. The width is the columns kept, 4 * 12 = 48 or 4
    // * 16 = 64, so what is cut off here is cut off on the sign too.
    return QRect(e.left(), e.top() + 2 * e.height(), 4 * m_pixelHeight, e.height());
}

QImage LogoDialog::sample()
{
    const QRect r = sampleRect();
    QImage image(r.size(), QImage::Format_RGB32);
    image.fill(palette().color(QPalette::Window));
    const QString text = m_edit->text().trimmed();
    if (m_contentType == 0) {
        const QFont font = makeCellFont(m_faceName, m_bold ? 700 : 400, m_pixelHeight, m_italic != 0, &image);
        QPainter p(&image);
        p.setFont(font);
        const QRect box = QRect(QPoint(0, 0), r.size());
        // The flags must match those of drawText below, or the dark ground would not lie behind
        // the letters. Only the text's own box is darkened; the rest keeps the window colour.
        const QRect ink =
            p.boundingRect(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text);
        p.setClipRect(box);
        p.fillRect(ink, QColor(m_dark));
        p.setPen(QColor(m_light));
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text);
    } else {
        const QImage picture = loadPictureFile(text, m_pictureFolder);
        if (!picture.isNull())
            copyPixels(image,
                       picture.copy(0, 0, std::min(picture.width(), 4 * m_pixelHeight),
                                    std::min(picture.height(), m_pixelHeight)),
                       0, 0);
    }
    return image;
}

void LogoDialog::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter p(this);
    // The sample is not cached, so update() is enough to show any change, and a picture is loaded
    // again at every repaint.
    p.drawImage(sampleRect().topLeft(), sample());
}

void LogoDialog::accept()
{
    m_logo.isImage = m_contentType == 1 ? 1 : 0;
    m_logo.content = m_edit->text().trimmed();
    m_logo.faceName = m_faceName;
    m_logo.bold = m_bold;
    m_logo.italic = m_italic;
    // Called last, because it closes the dialog and reports OK, and by then m_logo must hold the
    // new values.
    QDialog::accept();
}
