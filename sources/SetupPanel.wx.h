#pragma once

// Start-up steps of the source setup page, called by the shell in this order.
void CreateSourceIcons();    // g_sourceIcons, attached to ID_INPUTLIST
void FillInputList();        // rows "Source 0".."Source 63", free icon
void LoadSourcesFile();      // sources.pxw into the table and the list icons
void LoadSourceNamesFile();  // sources.names into the table and the list labels
void FillSourceTypeChoice(); // the 18 type captions, entry 0 selected

// Rewrites sources.pxw from the table; a failure is logged through the
// toolkit's log naming the file, and the table keeps its change.
void SaveSourcesFile();

// Rewrites sources.names from the table's names, the same way.
void SaveSourceNamesFile();

// Shows source n's name as it is now wherever the source shows: its row of
// the input list, the strip and log lines of every tile that plays it, the
// title of every layout window that shows it.
void ShowSourceName(int n);
