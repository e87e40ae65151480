#include "captiontext.h"

#include "elidedtext.h"
#include "formrows.h"
#include "theme/textstyles.h"

ElidedText *CaptionText::elided(int maxLines) {
  auto *text = new ElidedText(maxLines);
  text->setFont(TextStyles::caption());
  QPalette palette = text->palette();
  palette.setColor(QPalette::WindowText, FormRows::secondaryColor());
  text->setPalette(palette);
  return text;
}
