/*
 * Joins the language's label to patterns in both cases, for file systems that tell them apart.
 */
#include "desktop/PictureFilter.h"

#include "core/settings/Catalogue.h"

QString pictureFileFilter(const QString& languageSection)
{
    return messageText(languageSection, UserMessage(MessageKey::BitmapFilter)) +
           QStringLiteral(" (*.bmp *.dib *.png *.jpg *.jpeg *.gif *.BMP *.DIB *.PNG *.JPG *.JPEG *.GIF)");
}
