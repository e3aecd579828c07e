// The attribute columns: every column of the document's attribute record,
// row 0 of its first link's table, defined under the column's own name.
#include "propstamp.h"

/* Turn a column name into a variable suffix in place: blanks become
** underscores and letters upper case. Only the ASCII letters change, as the
** host's C runtime upper-cases in its "C" locale. It is done on the wide
** name: in a double-byte code page the second byte of a character can look
** like a lower-case letter, and changing it would make another character. */
static void columnSuffix(wchar_t *name) {
    for (; *name; ++name) {
        if (*name == L' ')
            *name = L'_';
        else if (*name >= L'a' && *name <= L'z')
            *name = (wchar_t)(*name - L'a' + L'A');
    }
}

/* Define column i of row 0. A column without a name is skipped; so is one
** whose name the host's code page cannot carry whole, or that does not fit a
** variable name under both prefixes: a cut name, or one with a stand-in
** character, would be another column's variable. An empty value is a space. */
static void publishColumn(int column) {
    wchar_t wValue[PS_TEXT_SIZE];
    wchar_t wName[PS_TEXT_SIZE];
    char value[PS_TEXT_SIZE];
    char name[PS_TEXT_SIZE];
    const wchar_t *text = vxApi_GetLinkDataColumnValue(0, column);

    if (!text || !text[0]) text = L" ";
    copyWide(wValue, PS_COUNT(wValue), text);
    if (!copyWide(wName, PS_COUNT(wName), vxApi_GetLinkDataColumnStringProperty(VX_COLUMN_PROP_NAME, column)))
        return;
    toNarrow(value, sizeof value, wValue);
    columnSuffix(wName);
    if (!toNarrowName(name, PS_MAX_SUFFIX + 1, wName) || name[0] == '\0') return;
    defineVariable(name, value, QNVAR_FIRST);
}

int publishAttributeVariables(VxId projectId, VxId documentId) {
    wchar_t wCondition[PS_CONDITION_SIZE];
    char condition[PS_CONDITION_SIZE];
    int tableId;
    int rows = 0;
    int column;

    if (vxApi_SelectLinks(projectId, documentId) <= 0) return 0;
    tableId = vxApi_GetLinkNumericProperty(VX_LINK_PROP_TABLE_ID, 0);
    if (formatText(condition, sizeof condition, "where o_projectno=%d and o_itemno=%d", (int)projectId,
                   (int)documentId) != TEXT_OK ||
        !widenAscii(wCondition, PS_COUNT(wCondition), condition))
        return 0;
    if (vxApi_SelectLinkDataByWhere(tableId, wCondition, &rows) <= 0 || rows <= 0) return 0;
    if (vxApi_GetLinkDataColumnCount() <= 0) return 0;
    /* The count is asked again after every column: the record's columns are
    ** the vault's, and it may report fewer by then. */
    column = 0;
    do {
        publishColumn(column);
        ++column;
    } while (column < vxApi_GetLinkDataColumnCount());
    return 0;
}
