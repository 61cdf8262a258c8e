#pragma once

#include <QPixmap>
#include <array>

#include "projects/project_tree.h"

namespace bq {

// The image list Small of TreeView1, by index.
enum SmallImage : int {
  kClosedFolderImage = 0,
  kOpenFolderImage = 1,
  kFilterImage = 2,   // a grey page of text
  kExcludeImage = 3,  // the same page with a red cross
};

// The four 16 x 16 pictures, drawn in code. UI thread only (QPixmap).
std::array<QPixmap, 4> DrawSmallImages();

// The image rule. Projects and pairs show the closed folder, and when selected the open
// one while expanded. A mask node shows its picture by the word its caption begins
// with; selected, the picture it was made with, which follows its place: the first
// child of a pair was made a Filter node, the second an Exclude node.
int TreeView1GetImageIndex(const ProjectNode& node);
int TreeView1GetSelectedIndex(const ProjectNode& node, bool expanded);

}  // namespace bq
