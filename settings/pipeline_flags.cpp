/*
 * Defines the shared flag record, with every flag starting at 0.
 */
#include "settings/pipeline_flags.h"

PipelineFlags pipelineFlags;
