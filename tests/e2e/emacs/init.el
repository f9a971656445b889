;; ~/.emacs.d/init.el
(require 'eglot)

(unless (fboundp 'rpm-spec-mode)
  (define-derived-mode rpm-spec-mode prog-mode "RPM-Spec")
  (add-to-list 'auto-mode-alist '("\\.spec\\'" . rpm-spec-mode)))

(add-to-list 'eglot-server-programs '(rpm-spec-mode . ("quillet-server")))
(add-hook 'rpm-spec-mode-hook #'eglot-ensure)

(defun quillet-change-profile ()
  "Ask quillet-server again which profile to use for the current file."
  (interactive)
  (eglot-execute-command (eglot--current-server-or-lose) "quillet.changeProfile"
                         (vector (eglot--path-to-uri (buffer-file-name)))))
