/*
 * Joins one attachment's fields into a tab-separated line. An empty file name drops its tab too,
 * so a row has ten columns instead of eleven and the rest keep their order.
 */
#include "list_row.h"

#include "text_fields.h"

namespace vantrel::batch {

std::string ListRowText(const ListRowFields& row) {
  return (row.file.empty() ? std::string() : TsvField(row.file) + '\t') +
         std::to_string(row.message) + '\t' + TsvField(row.texts.date) + '\t' +
         TsvField(row.texts.sender) + '\t' + TsvField(row.texts.recipient) + '\t' +
         TsvField(row.texts.subject) + '\t' + TsvField(row.name) + '\t' + TsvField(row.mailKB) +
         '\t' + TsvField(row.fileKB) + '\t' + (row.isBase64 ? "base64" : "text") + '\t' +
         (row.forwarded ? "1" : "0") + '\n';
}

}  // namespace vantrel::batch
