#pragma once
// Clean-ups through the real qvmodule.dll, each racing a loop on the Linux side that keeps
// swapping folders and files of the ETL tree for links to their namesakes outside it, and back.
// Needs Wine: the links are Linux symbolic links.
struct CleanUpRaceFigures
{
    bool available = false;  // false where the Linux side cannot be reached
    int cleanUps = 0;        // clean-ups run
    long swaps = 0;          // links put in place while they ran
    int outsideTouched = 0;  // files and folders outside the tree changed, gone or added
    int foldersLeft = 0;     // real folders of the tree still there after the clean-ups, all added
    int cleanUpsLeavingFolders = 0;
};

CleanUpRaceFigures RunCleanUpRace(int cleanUps);
