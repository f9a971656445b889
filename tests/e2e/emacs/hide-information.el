;; Information findings (layout, tag alignment): no face and no fringe mark in the buffer.
(put 'eglot-note 'face nil)
(put 'eglot-note 'flymake-bitmap nil)
