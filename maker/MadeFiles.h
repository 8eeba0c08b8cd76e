// Files and folders made relative to folder descriptors, each recorded as
// it is made, so that a failure removes exactly what was made and nothing
// another process put there. No step looks a path up from "/" again: a
// folder someone swaps for a link afterwards is never entered, changed or
// written through.
#ifndef LOGINNOTICE_MAKER_MADEFILES_H
#define LOGINNOTICE_MAKER_MADEFILES_H

#include <sys/types.h>

#include <string>
#include <vector>

class MadeFiles {
public:
    // Folder 0 is the folder at parent (borrowed, not closed), shown in
    // messages as shownParent.
    MadeFiles(int parent, std::string shownParent);
    ~MadeFiles();
    MadeFiles(const MadeFiles &) = delete;
    MadeFiles &operator=(const MadeFiles &) = delete;

    // Makes the folder name in folder in with mode (whatever the umask), and
    // opens it; *made is its number for later calls.
    [[nodiscard]] bool MakeFolder(int in, const std::string &name, mode_t mode, int *made, std::string *error);
    // Makes the new file name in folder in with bytes and mode, on disk
    // before it returns.
    [[nodiscard]] bool WriteFile(int in, const std::string &name, const std::string &bytes, mode_t mode,
                                 std::string *error);
    // Makes name in folder in a symbolic link to target.
    [[nodiscard]] bool MakeLink(int in, const std::string &target, const std::string &name, std::string *error);

    // The descriptor of folder number, for reading it back.
    int Folder(int number) const;
    // Its path as messages show it.
    const std::string &Shown(int number) const;

    // Removes what was made, newest first, each from the folder it was made
    // in; called by the destructor unless Keep came first.
    void Remove();
    // What was made stays: it has been moved into place.
    void Keep();

private:
    struct OpenFolder {
        int fd;
        std::string shown;
    };
    struct Made {
        int in;
        std::string name;
        bool folder;
    };
    std::vector<OpenFolder> folders_;
    std::vector<Made> made_;
};

#endif
