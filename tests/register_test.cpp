// adddgn: the registration of a local file, the replacement of a document of
// the same file name, the creation's arguments and the error lines.
#include "harness.hpp"

using vbtest::Host;

namespace {

// Builds the full argument list expected of vxApi_CreateDocument, written as the call log shows
// it: text carries its own quotes, numbers do not, and an id passed by reference starts with an
// ampersand. The tests compare the whole list, so a changed constant here fails each test that
// uses it. Only the id, vault, application, path and file name vary.
std::vector<std::string> createArgs(const std::string& idArg, const std::string& vault, const std::string& app,
                                    const std::string& path, const std::string& fileName) {
    const std::string f = "\"" + fileName + "\"";
    return {idArg, vault, "0", "0", "0", app, "0", "0", "\"" + path + "\"", f, f, f, "\"0\"", "0", "1", "0", "0", "0"};
}

// The listing of the vault a fresh Host starts with, where two more blanks of indent mean one
// level deeper. Tests compare against it to show that a refused key-in changed nothing. Its
// highest document id is 501, which other expectations build on.
const std::vector<std::string> kDemoListing = {
    "Projects (10)", "  B12 (12)", "    #345 plan.dgn", "    #346 input.ips", "    Output (77)", "      #501 section.dgn",
};

TEST(AddDgn, WithNoDocumentOfThatNameNothingIsDeletedAndTheFileIsStored) {
    Host h;
    // The CR LF and the control byte would reveal any text conversion between storing the file and
    // fetching it again.
    vbtest::writeFile(h.local("C:\\Work\\part.dgn"), "part bytes\r\n\x01");
    h.run("load vaultbridge adddgn 77 C:\\Work\\part.dgn");
    // The comparison is exact, so it also proves that no property was read and no document deleted
    // when the name lookup finds nothing.
    EXPECT_EQ(h.vaultCalls(), (std::vector<std::string>{"vxApi_SplitPath", "vxApi_SelectDocumentsByNameProp",
                                                        "vxApi_GetFExtensionApplication", "vxApi_CreateDocument"}));
    EXPECT_EQ(h.calls("vxApi_SplitPath").at(0).args,
              (std::vector<std::string>{"\"C:\\Work\\part.dgn\"", "null", "buf", "buf", "buf"}));
    EXPECT_EQ(h.calls("vxApi_SelectDocumentsByNameProp").at(0).args,
              (std::vector<std::string>{"77", "null", "\"part.dgn\"", "null", "null"}));
    EXPECT_EQ(h.calls("vxApi_GetFExtensionApplication").at(0).args, std::vector<std::string>{"\".dgn\""});
    // With nothing replaced, the id goes in as 0 and the vault picks one. The 3 is the application
    // the host gives for the extension .dgn.
    EXPECT_EQ(h.calls("vxApi_CreateDocument").at(0).args, createArgs("&0", "77", "3", "C:\\Work\\part.dgn", "part.dgn"));
    EXPECT_TRUE(h.messages().empty());
    EXPECT_TRUE(h.keyins().empty());
    // The new document gets the id after 501 and comes last because project 77 ends the listing.
    EXPECT_EQ(h.vaultListing().back(), "      #502 part.dgn");

    // What the vault stored is the local file's bytes.
    h.run("load vaultbridge getdgn part.dgn C:\\Check");
    EXPECT_EQ(vbtest::readFile(h.local("C:\\Check\\part.dgn")), "part bytes\r\n\x01");
}

TEST(AddDgn, ADocumentOfTheSameNameIsReplacedAndItsIdKept) {
    Host h;
    h.run("load vaultbridge getdgn plan.dgn C:\\Work");
    vbtest::writeFile(h.local("C:\\Work\\plan.dgn"), "revised plan");
    // Drops the calls of the getdgn above from what is checked; without it the exact list below
    // would also hold them.
    h.mark();
    h.run("load vaultbridge adddgn 12 C:\\Work\\plan.dgn");
    // The order matters: the old id has to be read from the selection before the deletion, which
    // needs it, and the creation then passes it in again.
    EXPECT_EQ(h.vaultCalls(), (std::vector<std::string>{"vxApi_SplitPath", "vxApi_SelectDocumentsByNameProp",
                                                        "vxApi_GetDocumentNumericProperty", "vxApi_DeleteDocument",
                                                        "vxApi_GetFExtensionApplication", "vxApi_CreateDocument"}));
    EXPECT_EQ(h.calls("vxApi_GetDocumentNumericProperty").at(0).args, (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(h.calls("vxApi_DeleteDocument").at(0).args, (std::vector<std::string>{"8", "12", "345"}));
    auto create = h.calls("vxApi_CreateDocument").at(0);
    EXPECT_EQ(create.args, createArgs("&345", "12", "3", "C:\\Work\\plan.dgn", "plan.dgn"));
    EXPECT_EQ(create.out, "\"345\"");
    EXPECT_TRUE(h.messages().empty());
    // Project, id and file name are as before, so the listing cannot tell a replaced document from
    // an untouched one. Only the content fetched below shows the replacement.
    EXPECT_EQ(h.vaultListing(), kDemoListing);

    h.run("load vaultbridge getdgn plan.dgn C:\\Check");
    EXPECT_EQ(vbtest::readFile(h.local("C:\\Check\\plan.dgn")), "revised plan");
}

TEST(AddDgn, OnlyTheFirstOfSeveralDocumentsOfThatNameIsDeleted) {
    Host h;
    vbtest::writeFile(h.root() / "vault" / "twin.dgn", "stored");
    // The two file names differ only in case, and 502 is written before 501. The lookup must
    // therefore ignore case, and the document chosen is the first of the selection, not the first
    // in this text.
    h.loadVault(R"({"projects": [{"id": 77, "parent": 0, "name": "Output", "description": "Output"}],
                    "documents": [
                      {"project": 77, "id": 502, "name": "Twin B", "fileName": "twin.dgn", "file": "twin.dgn"},
                      {"project": 77, "id": 501, "name": "Twin A", "fileName": "TWIN.DGN", "file": "twin.dgn"}]})",
                h.root() / "vault");
    vbtest::writeFile(h.local("C:\\Work\\twin.dgn"), "new");
    h.run("load vaultbridge adddgn 77 C:\\Work\\twin.dgn");
    EXPECT_EQ(h.calls("vxApi_SelectDocumentsByNameProp").at(0).result, "2");
    auto del = h.calls("vxApi_DeleteDocument");
    ASSERT_EQ(del.size(), 1u);
    EXPECT_EQ(del[0].args, (std::vector<std::string>{"8", "77", "501"}));
    EXPECT_EQ(h.calls("vxApi_CreateDocument").at(0).args.at(0), "&501");
    EXPECT_TRUE(h.messages().empty());
    // 501 was stored as TWIN.DGN and now shows the new file's spelling, while 502 stays as it was.
    EXPECT_EQ(h.vaultListing(), (std::vector<std::string>{"Output (77)", "  #501 twin.dgn", "  #502 twin.dgn"}));
}

TEST(AddDgn, AFailedCreationIsReportedWithTheIdItWasGiven) {
    Host h;
    // Puts a local plan.dgn in place, since adddgn stops before any vault call when the file is
    // missing. The mark then hides the key-in that getdgn sends, which the last check would
    // otherwise find.
    h.run("load vaultbridge getdgn plan.dgn C:\\Work");
    h.mark();
    h.runAll({".fail vxApi_CreateDocument 0", ".error 7 M", ".error-detail D",
              "load vaultbridge adddgn 12 C:\\Work\\plan.dgn"});
    // The id is that of the document being replaced, not 0. The message and its detail follow,
    // then the file name; the error number 7 does not appear.
    EXPECT_EQ(h.messages(), std::vector<std::string>{"VaultId=12 lDocumentId=345 - M - D - plan.dgn"});
    EXPECT_EQ(h.calls("qelOutput_messageCenter").at(0).args.at(0), "10");
    EXPECT_TRUE(h.keyins().empty());
}

// No fault is scripted here: project 4040 does not exist, so the lookup finds no document, the id
// stays 0 and the creation itself fails.
TEST(AddDgn, ACreationTheVaultRefusesReportsTheVaultsOwnError) {
    Host h;
    vbtest::writeFile(h.local("C:\\Work\\part.dgn"), "x");
    h.run("load vaultbridge adddgn 4040 C:\\Work\\part.dgn");
    EXPECT_EQ(h.messages(), std::vector<std::string>{"VaultId=4040 lDocumentId=0 - Folder not found - ProjectId=4040 - part.dgn"});
}

// Nothing is deleted unless the creation can have its file.
TEST(AddDgn, WithoutAnExistingLocalFileNothingIsDeleted) {
    struct Case {
        const char* keyin;
        const char* line;
    } cases[] = {
        {"load vaultbridge adddgn 12 C:\\Work\\plan.dgn",
         "ERROR -> addFileToVault -> no such file, nothing deleted or registered: C:\\Work\\plan.dgn\n"},
        {"load vaultbridge adddgn 12 C:\\Work",
         "ERROR -> addFileToVault -> not a regular file, nothing deleted or registered: C:\\Work\n"},
        {"load vaultbridge adddgn 12 C:\\Work\\",
         "ERROR -> addFileToVault -> not a regular file, nothing deleted or registered: C:\\Work\\\n"},
        {"load vaultbridge adddgn 12", "ERROR -> addFileToVault -> no file path given, nothing deleted or registered\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyin);
        Host h;
        // The folder exists in each case, so the first one fails for the missing file alone, and
        // the next two name a real folder, with and without the closing backslash.
        std::filesystem::create_directories(h.local("C:\\Work"));
        h.run(c.keyin);
        EXPECT_EQ(h.messages(), std::vector<std::string>{c.line});
        // The file check comes before even the path is split, so a refusal leaves no vault call at
        // all.
        EXPECT_TRUE(h.vaultCalls().empty());
        EXPECT_EQ(h.vaultListing(), kDemoListing);
    }
}

// A file that is there but cannot be read (held open by a program that
// shares it with no reader, or one the user has no right to read), or that is
// no disk file (a device): Windows says so, and nothing in the vault changes.
// As root on CI a file of mode 000 is still readable, so Windows' answer is
// made with the file layer's own fault.
TEST(AddDgn, AFileThatCannotBeReadDeletesNothing) {
    // The faults stand in for Windows' answers: -1 from CreateFileW is INVALID_HANDLE_VALUE, and 2
    // from GetFileType is FILE_TYPE_CHAR, a character device.
    struct Case {
        const char* fault;
        const char* line;
    } cases[] = {
        {".fail CreateFileW -1",
         "ERROR -> addFileToVault -> the file cannot be read, nothing deleted or registered: C:\\Work\\plan.dgn\n"},
        {".fail GetFileType 2",
         "ERROR -> addFileToVault -> not a regular file, nothing deleted or registered: C:\\Work\\plan.dgn\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Host h;
        vbtest::writeFile(h.local("C:\\Work\\plan.dgn"), "new plan");
        h.runAll({c.fault, "load vaultbridge adddgn 12 C:\\Work\\plan.dgn"});
        EXPECT_EQ(h.messages(), std::vector<std::string>{c.line});
        EXPECT_TRUE(h.vaultCalls().empty());
        // Equal counts suit both cases, as a file that could not be opened leaves no handle to ask
        // about or to close.
        EXPECT_EQ(h.vaultListing(), kDemoListing);
        // The handle the check opened is closed again.
        EXPECT_EQ(h.count("CloseHandle"), h.count("GetFileType"));
        // Document 345 keeps its own content.
        h.run("load vaultbridge getdgn plan.dgn C:\\Check");
        // Needed beside the next check, because an empty file would also differ from the new plan.
        EXPECT_EQ(vbtest::readFile(h.local("C:\\Check\\plan.dgn")).empty(), false);
        EXPECT_NE(vbtest::readFile(h.local("C:\\Check\\plan.dgn")), "new plan");
    }
}

// The extension is looked up as empty text and gives application 0, and the file name gets no
// trailing dot.
TEST(AddDgn, AFileWithoutExtensionIsRegisteredUnderItsBaseName) {
    Host h;
    vbtest::writeFile(h.local("C:\\Work\\README"), "notes");
    h.run("load vaultbridge adddgn 77 C:\\Work\\README");
    EXPECT_EQ(h.calls("vxApi_GetFExtensionApplication").at(0).args, std::vector<std::string>{"\"\""});
    EXPECT_EQ(h.calls("vxApi_CreateDocument").at(0).args, createArgs("&0", "77", "0", "C:\\Work\\README", "README"));
    EXPECT_TRUE(h.messages().empty());
}

// The path is typed without quotes and has a blank in both folder and file name, so it must reach
// the path argument and all three name arguments uncut.
TEST(AddDgn, APathWithBlanksArrivesWhole) {
    Host h;
    vbtest::writeFile(h.local("C:\\My Work\\part 2.dgn"), "x");
    h.run("load vaultbridge adddgn 77 C:\\My Work\\part 2.dgn");
    EXPECT_EQ(h.calls("vxApi_CreateDocument").at(0).args,
              createArgs("&0", "77", "3", "C:\\My Work\\part 2.dgn", "part 2.dgn"));
    EXPECT_TRUE(h.messages().empty());
}

TEST(AddDgn, AnErrorLineLongerThanItsBufferIsCutKeepingItsStart) {
    Host h;
    vbtest::writeFile(h.local("C:\\Work\\part.dgn"), "x");
    h.runAll({".fail vxApi_CreateDocument 0", ".text vxApi_GetLastErrorMessage long 300",
              "load vaultbridge adddgn 77 C:\\Work\\part.dgn"});
    const std::string start = "VaultId=77 lDocumentId=0 - ";
    // The line holds 255 characters, a 256-byte buffer less its terminator. The start takes 27,
    // which leaves 228 of the long text; the rest of it and the file name that normally ends the
    // line are lost.
    EXPECT_EQ(h.messages(), std::vector<std::string>{start + std::string(255 - start.size(), 'x')});
}

}  // namespace
