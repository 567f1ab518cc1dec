// The precompiled Qt headers are built with this otherwise empty file.
