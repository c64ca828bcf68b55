/*
 * Works out the top-left corner that centres a window on its parent.
 */
#include "app/subject/TQuantityPicker.h"

QPoint TQuantityPicker::CentreOn(const QRect& parent, QSize own)
{
    return {parent.left() + (parent.width() - own.width()) / 2,
            parent.top() + (parent.height() - own.height()) / 2};
}
