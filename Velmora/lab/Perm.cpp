/*
 * Formats a permission for display from its short argument, not fullArg.
 */
#include "Velmora/lab/Perm.h"

QString VLPerm::human() const
{
    if (arg.isEmpty())
        return tool;
    return tool + QStringLiteral(": ") + arg;
}
