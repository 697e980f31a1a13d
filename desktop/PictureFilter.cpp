#include "desktop/PictureFilter.h"

#include "core/settings/Catalogue.h"

QString pictureFileFilter(const QString& languageSection)
{
    return messageText(languageSection, UserMessage(MessageKey::BitmapFilter)) +
           QStringLiteral(" (*.BMP *.DIB *.bmp *.dib)");
}
