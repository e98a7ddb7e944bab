/*
 * Joins folder and file name; moviePath stays empty until buildMoviePath runs.
 */
#include "app/recording/movie_path.h"

#include "platform/shell/documents_folder.h"

std::string moviePath;

void buildMoviePath() { moviePath = platform::documentsFolder() + "/" + movieFileName; }
