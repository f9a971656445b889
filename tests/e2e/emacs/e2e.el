;;; e2e.el --- End-to-end test of quillet-server with Emacs and eglot  -*- lexical-binding: t -*-

;; Run by run.sh in `emacs --batch' after init.el, the set-up that README.md gives for eglot.
;; Opens a copy of a corpus spec file as a user would, answers the profile question in the
;; minibuffer (batch Emacs reads minibuffer input from standard input, which run.sh feeds with
;; the answers in order), and checks what the user gets: the diagnostics that Flymake shows,
;; hover text, completion candidates after a typed `%{', a jump into the profile's macro file,
;; the layout fix from the code action menu, the profile command and a clean shutdown.  Exits
;; 0 when every step passes, 1 with the reason on the first failure.

(require 'cl-lib)
(require 'subr-x)
(require 'eglot)
(require 'flymake)
(require 'xref)

(defun e2e-out (format-string &rest args)
  (princ (concat (apply #'format format-string args) "\n") #'external-debugging-output))

(defun e2e-env (name)
  (let ((value (getenv name)))
    (if (or (null value) (string-empty-p value))
        (error "environment variable %s is not set (run the test through run.sh)" name)
      value)))

(define-error 'e2e-check "check failed")

(defun e2e-fail (format-string &rest args)
  (signal 'e2e-check (list (apply #'format format-string args))))

(defun e2e-expect-equal (what actual expected)
  (unless (equal actual expected)
    (e2e-fail "%s:\n  expected %S\n  got      %S" what expected actual)))

(defun e2e-read-file (path)
  (with-temp-buffer
    (set-buffer-multibyte nil)
    (insert-file-contents-literally path)
    (decode-coding-string (buffer-string) 'utf-8-unix)))

(defconst e2e-wait-seconds 30 "Bound of every wait; a step that takes longer fails.")

(defvar e2e-server nil "The eglot server of the test, once connected.")

(defvar e2e-window-messages nil "Window messages from the server, newest first: method, type, text.")

(defvar e2e-error-messages nil "Window messages of type Error from the server.")

(defun e2e-events-problems ()
  "Lines of the server's events buffer that report a problem."
  (let (problems)
    (when e2e-server
      (with-current-buffer (jsonrpc-events-buffer e2e-server)
        (save-excursion
          (goto-char (point-min))
          ;; An answer with an error, in either direction.  (jsonrpc's own warnings, such as
          ;; invalid JSON, go to the *Warnings* buffer.)
          (while (re-search-forward "^\\[[a-z]+-[a-z]+\\]\\(?: (id:[^)]*)\\)? ERROR.*$" nil t)
            (push (match-string-no-properties 0) problems)))))
    (append (nreverse problems) e2e-error-messages)))

(defun e2e-server-stderr ()
  "What the server wrote to its standard error, without the note Emacs adds at its end."
  (if e2e-server
      (replace-regexp-in-string
       "\n*Process .* stderr finished\n\\'" ""
       (with-current-buffer (jsonrpc-stderr-buffer e2e-server)
         (buffer-substring-no-properties (point-min) (point-max))))
    ""))

(defun e2e-check-no-problems ()
  (let ((problems (e2e-events-problems)))
    (when problems
      (e2e-fail "eglot's events buffer reports problems:\n  %s" (string-join problems "\n  "))))
  (let ((stderr (e2e-server-stderr)))
    (unless (string-empty-p stderr)
      (e2e-fail "the server wrote to its standard error:\n%s" stderr)))
  (let ((warnings (get-buffer "*Warnings*")))
    (when (and warnings (> (buffer-size warnings) 0))
      (e2e-fail "Emacs warned:\n%s" (with-current-buffer warnings (buffer-string))))))

(defun e2e-wait-for (what condition)
  "Let Emacs read the server's messages and run its timers until CONDITION holds."
  (let ((deadline (+ (float-time) e2e-wait-seconds))
        done)
    (while (and (not (setq done (funcall condition))) (< (float-time) deadline))
      (accept-process-output nil 0.02)
      (e2e-check-no-problems))
    (e2e-check-no-problems)
    (unless done
      (e2e-fail "timed out waiting for %s" what))
    done))

(defun e2e-end-of-command ()
  "What the command loop does after each command: run `post-command-hook'.
eglot-ensure connects from there, and Flymake starts from there."
  (run-hooks 'post-command-hook))

(defun e2e-idle ()
  "What the command loop does when the user pauses: run the idle timers, among them
eglot's sending of the pending changes."
  (dolist (timer (copy-sequence timer-idle-list))
    (when (memq timer timer-idle-list)
      (timer-event-handler timer))))

;; The questions asked in the minibuffer, newest first: the prompt and the offered choices.
(defvar e2e-questions nil)
(advice-add 'completing-read :around
            (lambda (original prompt collection &rest rest)
              (push (list (substring-no-properties prompt)
                          (mapcar (lambda (c) (substring-no-properties (if (consp c) (car c) c)))
                                  collection))
                    e2e-questions)
              (apply original prompt collection rest)))

(defun e2e-messages ()
  (with-current-buffer (messages-buffer)
    (buffer-substring-no-properties (point-min) (point-max))))

(defun e2e-line-of (text)
  "Zero-based number of the first line containing TEXT, point on its start."
  (goto-char (point-min))
  (unless (search-forward text nil t)
    (e2e-fail "no line containing %s" text))
  (beginning-of-line)
  (1- (line-number-at-pos)))

(defun e2e-goto (line column)
  (goto-char (point-min))
  (forward-line line)
  (forward-char column))

(defun e2e-line-and-char (position)
  "Zero-based line of POSITION and its offset in characters from the line's start."
  (save-excursion
    (goto-char position)
    (list (1- (line-number-at-pos)) (- position (line-beginning-position)))))

(defun e2e-diagnostics ()
  "The buffer's Flymake diagnostics: zero-based line and character of start and end, type, text."
  (let (result)
    (dolist (d (flymake-diagnostics))
      (push (append (e2e-line-and-char (flymake-diagnostic-beg d))
                    (e2e-line-and-char (flymake-diagnostic-end d))
                    (list (flymake-diagnostic-type d) (flymake-diagnostic-text d)))
            result))
    (sort result (lambda (a b) (or (< (nth 0 a) (nth 0 b))
                                   (and (= (nth 0 a) (nth 0 b)) (< (nth 1 a) (nth 1 b))))))))

(defun e2e-wait-for-diagnostics (what expected)
  "Wait until Flymake shows the EXPECTED diagnostics; on timeout report what it shows."
  (condition-case nil
      (e2e-wait-for what (lambda () (equal (e2e-diagnostics) expected)))
    (e2e-check (e2e-expect-equal what (e2e-diagnostics) expected))))

(defvar e2e-publications 0 "Diagnostics notifications handled so far.")
(advice-add 'eglot-handle-notification :after
            (lambda (_server method &rest params)
              (pcase method
                ('textDocument/publishDiagnostics (cl-incf e2e-publications))
                ((or 'window/showMessage 'window/logMessage)
                 (push (list method (plist-get params :type) (plist-get params :message)) e2e-window-messages)
                 (when (eql (plist-get params :type) 1)
                   (setq e2e-error-messages
                         (append e2e-error-messages
                                 (list (format "%s of type Error: %s" method (plist-get params :message))))))))))

(defconst e2e-indent-message
  "Файл содержит некорректные отступы. Приведение к стандарту: 4 пробела, LF, без хвостов.")
(defconst e2e-layout-action "Привести документ к стандарту (4 пробела, LF, без хвостов)")
(defconst e2e-spec-name "python-pyramid-fas-openid.spec")

(defun e2e-run ()
  (let* ((spec-source (e2e-env "QUILLET_SPEC_FILE"))
         (here (e2e-env "QUILLET_E2E_DIR"))
         (home (e2e-env "QUILLET_E2E_HOME"))
         (readme (e2e-env "QUILLET_README"))
         (macro-file (file-truename (expand-file-name "python.macros" here)))
         (spec-path (expand-file-name e2e-spec-name (file-truename (expand-file-name "work" home)))))

    ;; The set-up that this test loads is the one README.md shows, word for word.
    (let ((readme-text (e2e-read-file readme)))
      (dolist (file '("init.el" "hide-information.el"))
        (unless (string-search (e2e-read-file (expand-file-name file here)) readme-text)
          (e2e-fail "README.md does not show %s of the Emacs test as it is" file))))

    ;; The server's configuration: the profile "e2e" loads the macro file fixture.
    (let ((config-dir (expand-file-name "quillet-workspace" (e2e-env "XDG_CONFIG_HOME"))))
      (make-directory config-dir t)
      (with-temp-file (expand-file-name "config.toml" config-dir)
        (insert "[profile.default]\n\n[profile.e2e.macros]\npath = [\"" macro-file "\"]\n")))

    ;; A private copy of the spec file: the edits below never reach the repository.
    (copy-file spec-source spec-path)
    (set-file-modes spec-path #o644)

    ;; C-x C-f: the file opens in rpm-spec-mode, whose hook asks eglot to connect once the
    ;; command is over.  eglot then opens the document and the server asks for the profile.
    (find-file spec-path)
    (e2e-expect-equal "major mode" major-mode 'rpm-spec-mode)
    (e2e-end-of-command)
    (setq e2e-server (eglot-current-server))
    (unless e2e-server
      (e2e-fail "eglot did not connect to quillet-server"))
    (e2e-end-of-command)
    (let ((uri (eglot--path-to-uri spec-path))
          (buf (current-buffer)))
      (e2e-wait-for "the profile question" (lambda () e2e-questions))
      (e2e-expect-equal "profile question" e2e-questions
                        `((,(concat "[eglot] Server reports (type=3): Выберите профиль для файла:\n"
                                    uri "\nChoose an option: ")
                           ("default" "e2e"))))
      (e2e-out "ok  profile question answered with e2e")

      (e2e-wait-for "the diagnostics" (lambda () (> e2e-publications 0)))
      (e2e-expect-equal "ready message" (car (last e2e-window-messages)) '(window/logMessage 3 "LSP-cервер: готов!"))
      (let* ((sitelib ": Макрос не найден: 'python3_sitelib'")
             (initial
              `((0 0 0 34 eglot-note ,(concat "quillet-server: " e2e-indent-message))
                (29 9 29 17 eglot-note "quillet-server: Значение тега начинается в колонке 9, должно быть 20.")
                (58 0 58 18 eglot-warning ,sitelib)
                (59 0 59 18 eglot-warning ,sitelib)))
             (after-typing nil))
        (e2e-wait-for-diagnostics "diagnostics after opening" initial)
        (e2e-out "ok  diagnostics after opening")

        ;; Hover: the eldoc buffer shows the Markdown text of the macro's definition.
        (let ((line (e2e-line-of "Source0:")))
          (e2e-goto line (+ 2 (string-search "%{modname}" (thing-at-point 'line t)))))
        (let ((eldoc-buffer nil))
          (eldoc)
          (e2e-wait-for "the hover text"
                        (lambda ()
                          (setq eldoc-buffer (and (boundp 'eldoc--doc-buffer) eldoc--doc-buffer))
                          (and (buffer-live-p eldoc-buffer) (> (buffer-size eldoc-buffer) 0))))
          (e2e-expect-equal "hover over %{modname}"
                            (with-current-buffer eldoc-buffer (buffer-substring-no-properties (point-min) (point-max)))
                            (concat "🧩 **Макрос** `%{modname}`\n\n---\n\n**Значение:** `pyramid_fas_openid\n`\n\n**Файл:** `"
                                    spec-path "` (строка `1`)")))
        (e2e-out "ok  hover")

        ;; Completion: `%{' typed on an empty line, then C-M-i.
        (let ((line (e2e-line-of "%build")))
          (e2e-goto (+ 2 line) 0))
        (e2e-expect-equal "line before typing" (thing-at-point 'line t) "\n")
        (insert "%{")
        (let* ((capf (run-hook-with-args-until-success 'completion-at-point-functions))
               (table (nth 2 capf))
               (annotate (plist-get (nthcdr 3 capf) :annotation-function))
               (candidates (all-completions "" table))
               (shown (lambda (c) (list c (funcall annotate (car (member c candidates)))))))
          (e2e-expect-equal "completion bounds" (list (nth 0 capf) (nth 1 capf)) (list (point) (point)))
          (e2e-expect-equal "completion of the profile macro" (funcall shown "%{py3_build}")
                            '("%{py3_build}" " Определённый макрос"))
          (e2e-expect-equal "completion of the document macro" (funcall shown "%{modname}")
                            '("%{modname}" " Определённый макрос"))
          (e2e-expect-equal "completion of a tag" (funcall shown "BuildRequires:")
                            '("BuildRequires:" " Зависимости сборки"))
          ;; The macros of the document and of the profile come first, in byte order.
          (e2e-expect-equal "macro candidates" (seq-take-while (lambda (c) (string-prefix-p "%{" c)) candidates)
                            '("%{S:0}" "%{SOURCE0}" "%{_description}" "%{modname}" "%{name}" "%{py3_build}"
                              "%{py3_install}" "%{release}" "%{summary}" "%{url}" "%{version}"))
          ;; Without a snippet package eglot offers a keyword's snippet text as it is.
          (e2e-expect-equal "completion of a section" (funcall shown "%prep\n%autosetup\n$0")
                            '("%prep\n%autosetup\n$0" " Подготовка исходников")))
        (delete-char -2)
        (e2e-out "ok  completion")

        ;; M-. on the %py3_build line opens the profile's macro file at the definition.
        (let ((build-line (e2e-line-of "%py3_build")))
          (e2e-goto build-line 3)
          (call-interactively #'xref-find-definitions)
          (e2e-expect-equal "file after the jump" (buffer-file-name) macro-file)
          (e2e-expect-equal "line after the jump" (list (1- (line-number-at-pos)) (current-column)) '(1 0))
          (e2e-expect-equal "line under the cursor" (thing-at-point 'line t) "%py3_build %{__python3} setup.py build\n")
          (call-interactively #'xref-pop-marker-stack)
          (e2e-expect-equal "buffer after M-," (current-buffer) buf)
          (e2e-out "ok  go to definition")

          ;; M-x eglot-code-actions: the menu is a minibuffer question; the answer picks the
          ;; layout fix, which replaces the buffer by its normal form.
          (let ((before (buffer-string))
                (asked (length e2e-questions))
                (last-nonmenu-event ?\r))
            (call-interactively #'eglot-code-actions)
            (e2e-expect-equal "questions asked by the code action menu" (length e2e-questions) (1+ asked))
            (e2e-expect-equal "code action menu" (car e2e-questions)
                              `("[eglot] Pick an action (default Выровнять значение тега Summary): "
                                ("Выровнять значение тега Summary" "Выровнять все теги" ,e2e-layout-action)))
            (let ((changed nil)
                  (old (split-string before "\n"))
                  (new (split-string (buffer-string) "\n")))
              (cl-loop for index from 1 to (max (length old) (length new))
                       for a = (nth (1- index) old) for b = (nth (1- index) new)
                       unless (equal a b) do (push (list index a b) changed))
              (e2e-expect-equal "lines changed by the layout fix" changed
                                '((157 "  See https://fedoraproject.org/wiki/FinalizingFedoraSwitchtoPython3"
                                       "    See https://fedoraproject.org/wiki/FinalizingFedoraSwitchtoPython3"))))
            ;; C-x C-s: eglot sends the change and didSave; the file holds the fixed text.
            (save-buffer)
            (e2e-expect-equal "file after saving" (e2e-read-file spec-path) (buffer-string))
            (e2e-wait-for-diagnostics "diagnostics after the layout fix" (cdr initial)))
          (e2e-out "ok  code action, saved")

          ;; A typed line in Cyrillic: the server counts UTF-16 code units, eglot converts them
          ;; to Emacs characters (a count of bytes would put the range 9 characters later).
          (let ((typed (1+ (e2e-line-of "%description -n python3-pyramid-fas-openid"))))
            (forward-line 1)
            (insert "Описание %{nosuchmacro}\n")
            (e2e-end-of-command)
            (e2e-idle)
            (setq after-typing
                  `(,(nth 1 initial)
                    (,typed 9 ,typed 23 eglot-warning ": Макрос не найден: 'nosuchmacro'")
                    ,@(mapcar (lambda (d) `(,(1+ (nth 0 d)) ,(nth 1 d) ,(1+ (nth 2 d)) ,@(nthcdr 3 d)))
                              (nthcdr 2 initial))))
            (e2e-wait-for-diagnostics "diagnostics after typing a line" after-typing))
          (e2e-out "ok  diagnostics after typing")

          ;; M-x quillet-change-profile, answered with "default": the profile's macros go.
          (let ((published e2e-publications)
                (asked (length e2e-questions)))
            (call-interactively #'quillet-change-profile)
            (e2e-expect-equal "questions asked by the command" (length e2e-questions) (1+ asked))
            (e2e-expect-equal "question of the command" (car e2e-questions) (car (last e2e-questions)))
            (e2e-wait-for "the diagnostics after the profile change" (lambda () (> e2e-publications published)))
            (e2e-expect-equal "diagnostics after the profile change" (e2e-diagnostics) after-typing)

            (let ((confirmation (format "[eglot] Server reports (type=3): Профиль для файла '%s' переключён на 'default'" uri)))
              (e2e-wait-for "the confirmation" (lambda () (string-search confirmation (e2e-messages)))))
            (e2e-expect-equal "messages shown" (seq-filter (lambda (m) (eq (car m) 'window/showMessage)) e2e-window-messages)
                              `((window/showMessage 3 ,(format "Профиль для файла '%s' переключён на 'default'" uri))))
            (e2e-goto build-line 3)
            (e2e-expect-equal "definitions under the empty profile"
                              (xref-backend-definitions 'eglot (xref-backend-identifier-at-point 'eglot)) nil))
          (e2e-out "ok  profile command")))

      ;; Information findings hidden from the buffer with the README's two lines, still listed
      ;; by Flymake, and shown again.
      (let ((faces (lambda ()
                     (flymake-start)
                     (sort (mapcar (lambda (d)
                                     (let ((overlay (cl-find-if (lambda (o) (eq (overlay-get o 'flymake-diagnostic) d))
                                                                (overlays-in (flymake-diagnostic-beg d) (flymake-diagnostic-end d)))))
                                       (list (1- (line-number-at-pos (flymake-diagnostic-beg d)))
                                             (overlay-get overlay 'face)
                                             (and (overlay-get overlay 'before-string) t))))
                                   (flymake-diagnostics))
                           (lambda (a b) (< (car a) (car b))))))
            (warning-lines (lambda () (mapcar (lambda (line) (list line 'flymake-warning t)) '(38 59 60)))))
        (e2e-expect-equal "faces of the findings" (funcall faces)
                          `((29 flymake-note t) ,@(funcall warning-lines)))
        (load (expand-file-name "hide-information.el" here) nil t)
        (e2e-expect-equal "faces with the information findings hidden" (funcall faces)
                          `((29 nil nil) ,@(funcall warning-lines)))
        (flymake-show-buffer-diagnostics)
        (e2e-expect-equal "Flymake's list with the information findings hidden"
                          (with-current-buffer (flymake--diagnostics-buffer-name)
                            (mapcar (lambda (entry) (list (aref (cadr entry) 0) (aref (cadr entry) 2)))
                                    (flymake--diagnostics-buffer-entries)))
                          '(("30" "note") ("39" "warning") ("60" "warning") ("61" "warning")))
        (cl-remprop 'eglot-note 'face)
        (cl-remprop 'eglot-note 'flymake-bitmap)
        (e2e-expect-equal "faces with the information findings shown again" (funcall faces)
                          `((29 flymake-note t) ,@(funcall warning-lines))))
      (e2e-out "ok  information findings hidden and shown")

      ;; C-u M-x eglot-shutdown: the shutdown request and the exit notification, keeping the
      ;; events and standard error buffers for the checks.  A failed shutdown request signals.
      (let ((process (jsonrpc--process e2e-server)))
        (eglot-shutdown e2e-server nil nil t)
        (e2e-wait-for "the server to exit" (lambda () (not (process-live-p process))))
        (e2e-expect-equal "last message" (car e2e-window-messages) '(window/logMessage 3 "LSP-сервер: выключение"))
        ;; jsonrpc deletes the process right after sending `exit', which often kills the server
        ;; before it has ended by itself.
        (unless (member (list (process-status process) (process-exit-status process)) '((exit 0) (signal 9)))
          (e2e-fail "the server ended with %S %S" (process-status process) (process-exit-status process)))
        (e2e-check-no-problems))
      (e2e-out "ok  server stopped cleanly, no LSP errors"))))

(condition-case err
    (progn
      (e2e-run)
      (e2e-out "e2e emacs: all steps passed")
      (kill-emacs 0))
  (e2e-check
   (e2e-out "FAIL %s" (cadr err))
   (kill-emacs 1))
  (error
   (e2e-out "FAIL %s" (error-message-string err))
   (kill-emacs 1)))
