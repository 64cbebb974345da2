// Small Word, Excel and CSV files for the windows' tests, made with minizip,
// each with the places verbalint-scan -n gives for its results.
#pragma once

#include "TestSupport.h"

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

namespace verbalint::test {

// A ZIP archive of the parts given, deflated.
inline std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& parts)
{
    TempDir dir;
    const std::string path = dir / "x.zip";
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) return {};
    for (const auto& [name, bytes] : parts) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
        zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return ReadFile(path);
}

struct DocumentFixture {
    std::string name;
    std::string bytes;
    // The place of each result, in order, as verbalint-scan -n writes it.
    std::vector<std::string> places;
};

// A CSV table with a header row; a header and a table cell of two
// paragraphs in a Word file; cells of a workbook's sheet.
inline std::vector<DocumentFixture> DocumentFixtures()
{
    const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    const auto p = [](const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; };
    const std::string docx = MakeZip({
        {"word/document.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document " + w + "><w:body>" + p("正文") +
                                  "<w:tbl><w:tr><w:tc>" + p("名称") + p("首选") + "</w:tc></w:tr></w:tbl>" +
                                  "</w:body></w:document>"},
        {"word/header1.xml", "<w:hdr " + w + ">" + p("国家级品牌") + "</w:hdr>"},
    });
    const std::string s = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const std::string xlsx = MakeZip({
        {"xl/workbook.xml", "<workbook " + s + "><sheets><sheet name=\"商品\" sheetId=\"1\" r:id=\"rId1\"/>"
                                              "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"worksheet\" Target=\"worksheets/s1.xml\"/></Relationships>"},
        {"xl/worksheets/s1.xml", "<worksheet " + s + "><sheetData><row r=\"4\"><c r=\"A4\" t=\"s\"><v>0</v></c>"
                                                    "<c r=\"B4\" t=\"s\"><v>1</v></c></row></sheetData></worksheet>"},
        {"xl/sharedStrings.xml", "<sst " + s + "><si><t>好看</t></si><si><t>首选好物</t></si></sst>"},
    });
    return {
        {"goods.csv", "宝贝名称,宝贝描述\n好物,首选好物\n", {"第 2 行，宝贝描述"}},
        {"copy.docx", docx, {"表格 1，第 1 行 第 1 列 第 2 行", "页眉，第 1 段"}},
        {"goods.xlsx", xlsx, {"商品!B4"}},
    };
}

}  // namespace verbalint::test
